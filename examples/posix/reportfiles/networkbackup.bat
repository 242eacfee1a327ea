# \\aaa\bbb
echo "Backing up to \\\\aaa\\bbb"
