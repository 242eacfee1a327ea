# backups:
# Network restore: copies the backup on the share named in the first line back into the demo
# folder. Network Save writes the drive name and a colon over every "backups:" in this file.
share="backups:"
share=${share%:}
source=""
for candidate in network/*/"$share"/backup; do
    [ -d "$candidate" ] && source=$candidate && break
done
if [ -z "$source" ]; then
    echo "No host holds a backup on the share $share." >&2
    exit 2
fi
mkdir -p demo || exit 1
echo "Restoring the demo folder from $source"
count=0
for file in "$source"/*; do
    [ -f "$file" ] || continue
    cp -p "$file" demo/ || exit 1
    echo "restored ${file##*/}"
    count=$((count + 1))
done
echo "$count files restored."
