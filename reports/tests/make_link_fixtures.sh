#!/usr/bin/env bash
# Makes the links the combined-file tests must not follow, on the host (Wine's own links are not the
# host's): OUT/links/symlink/all.xml leads to a combined file of ours beside the folder, and
# OUT/links/dangling/all.xml leads to a name where nothing is.
#   make_link_fixtures.sh OUT
set -euo pipefail
links=$1/links
rm -rf "$links"
mkdir -p "$links/symlink" "$links/dangling"
printf '<?xml version="1.0" encoding="UTF-8" ?>\r\n<reports>\r\n</reports>\r\n' > "$links/symlink-target.xml"
ln -s ../symlink-target.xml "$links/symlink/all.xml"
ln -s ../dangling-target.xml "$links/dangling/all.xml"
echo "links made by the host" > "$links/made-by-host.txt"
