# Network backup: copies the demo folder to the share bbb on the host aaa.
# This is the template that Reset copies back. Network Save writes the host name over every
# "aaa" and the drive name over every "bbb"; the network is the directory "network" here.
host="aaa"
share="bbb"
target="network/$host/$share"
if [ ! -d "$target" ]; then
    echo "The share $share on $host cannot be reached: no directory $target." >&2
    exit 2
fi
mkdir -p "$target/backup" || exit 1
echo "Backing up the demo folder to $target/backup"
count=0
for file in demo/*; do
    [ -f "$file" ] || continue
    cp -p "$file" "$target/backup/" || exit 1
    echo "copied ${file#demo/}"
    count=$((count + 1))
done
echo "$count files copied."
