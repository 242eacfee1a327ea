# Z:drive   network drive field
echo "Restoring from Z:drive"
