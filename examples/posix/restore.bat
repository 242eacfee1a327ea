#  E:
# Restore (local mode): copies the files on the backup drive back into the demo folder.
# Save writes the entered letter over every "E:" in this file.
drive="E:"
if [ ! -d "$drive/backup" ]; then
    echo "There is no backup on drive $drive: no directory $drive/backup." >&2
    exit 2
fi
mkdir -p demo || exit 1
echo "Restoring the demo folder from $drive/backup"
count=0
for file in "$drive"/backup/*; do
    [ -f "$file" ] || continue
    cp -p "$file" demo/ || exit 1
    echo "restored ${file##*/}"
    count=$((count + 1))
done
echo "$count files restored."
