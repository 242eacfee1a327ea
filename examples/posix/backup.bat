#  E:
# Backup (local mode): copies the demo folder to the backup drive.
# Run by /bin/sh from the program's directory. The drive lives in the directory named after it
# ("E:" here); Save writes the entered letter over every "E:" in this file.
drive="E:"
if [ ! -d "$drive" ]; then
    echo "The backup drive $drive is not there: no directory $drive next to this script." >&2
    exit 2
fi
mkdir -p "$drive/backup" || exit 1
echo "Backing up the demo folder to $drive/backup"
count=0
for file in demo/*; do
    [ -f "$file" ] || continue
    cp -p "$file" "$drive/backup/" || exit 1
    echo "copied ${file#demo/}"
    count=$((count + 1))
done
echo "$count files copied."
