#  C: drive field of this script
echo "Backing up to C:"
