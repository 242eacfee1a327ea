#  C: drive field of this script
echo "Restoring from C:"
