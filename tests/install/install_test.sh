#!/usr/bin/env bash
# Installs the build tree into a temporary DESTDIR and uses it from there as a
# user would: both programs, a whole build with the installed packer, the man
# pages and the desktop metadata.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=/usr
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null
tree=$root$prefix
for f in bin/quorvel bin/quorvel-cli libexec/quorvel/folvane.exe libexec/quorvel/cygwin1.dll \
         share/doc/quorvel/quorvel-guide.html share/doc/quorvel/quorvel-guide-scan.jpg \
         share/doc/quorvel/document-format.md \
         share/doc/quorvel/project-format.md share/doc/quorvel/picture-formats.md \
         share/doc/quorvel/text-encodings.md share/mime/packages/org.quorvel.Quorvel.xml \
         lib/mime/packages/org.quorvel.Quorvel \
         share/applications/org.quorvel.Quorvel.desktop share/metainfo/org.quorvel.Quorvel.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.quorvel.Quorvel.svg \
         share/icons/hicolor/48x48/apps/org.quorvel.Quorvel.png \
         share/icons/hicolor/256x256/apps/org.quorvel.Quorvel.png \
         share/bash-completion/completions/quorvel-cli \
         share/man/man1/quorvel.1.gz share/man/man1/quorvel-cli.1.gz share/man/man1/folvane.exe.1.gz \
         share/doc/quorvel/copyright share/doc/quorvel/changelog.gz \
         share/quorvel/translations/quorvel_en.qm; do
  [ -f "$tree/$f" ] || fail "not installed: $f"
done
[ ! -e "$tree/bin/folvane.exe" ] || fail "the packer must not be on PATH"

"$tree/bin/quorvel-cli" --version | grep -q '^quorvel-cli ' || fail "quorvel-cli --version"
"$tree/libexec/quorvel/folvane.exe" --version >/dev/null || fail "folvane.exe --version"
# The installed quorvel-cli finds its translation: English under an English locale.
english=$(cd "$root" && HOME="$root" XDG_DATA_HOME="$root/data" LC_ALL=en_US.UTF-8 \
  "$tree/bin/quorvel-cli" --pages-only "$root/pages-en" missing.png 2>&1 || true)
grep -q 'Cannot open the file missing.png' <<<"$english" || fail "the installed quorvel-cli did not speak English: $english"

# A whole document build with the installed packer, far from the build tree.
work=$root/work
mkdir -p "$work/data"
printf 'Page one.\nLine two.\n' > "$work/notes.txt"
(cd "$work" && XDG_DATA_HOME="$work/data" HOME="$work" "$tree/bin/quorvel-cli" \
  --game-code SLUS00594 --output "$work/DOCUMENT.DAT" notes.txt) || fail "quorvel-cli build"
"$tree/bin/quorvel-cli" --list "$work/DOCUMENT.DAT" | grep -q '^Game code: SLUS00594' \
  || fail "the installed build made no readable document"
"$tree/bin/quorvel-cli" --check "$work/DOCUMENT.DAT" | grep -q ': good, game code SLUS00594, ' \
  || fail "quorvel-cli --check"
"$tree/bin/quorvel-cli" --extract "$work/DOCUMENT.DAT" "$work/pages" && [ -f "$work/pages/0000.png" ] \
  || fail "quorvel-cli --extract"

# No side effects on the system's mailcap: update-mime skips a desktop entry
# whose name lib/mime/packages holds, and that file holds no mailcap lines.
if grep -v '^[[:space:]]*\(#\|$\)' "$tree/lib/mime/packages/org.quorvel.Quorvel"; then
  fail "lib/mime/packages/org.quorvel.Quorvel holds mailcap lines"
fi
mimetypes=$(sed -n 's/^MimeType=//p' "$tree/share/applications/org.quorvel.Quorvel.desktop")
case ";$mimetypes" in *";text/plain;"*) fail "the desktop entry claims text/plain: $mimetypes" ;; esac
for type in image/png image/jpeg application/pdf application/x-quorvel-project; do
  case ";$mimetypes" in *";$type;"*) ;; *) fail "the desktop entry does not offer $type" ;; esac
done

for page in quorvel quorvel-cli folvane.exe; do
  warnings=$(MANWIDTH=80 man --warnings -l "$tree/share/man/man1/$page.1.gz" 2>&1 >/dev/null || echo "man failed")
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

desktop-file-validate "$tree/share/applications/org.quorvel.Quorvel.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$tree/share/metainfo/org.quorvel.Quorvel.metainfo.xml" >/dev/null \
  || fail "appstreamcli validate"
# The project file type: a database made from the installed package names *.quorvel.
cp -r "$tree/share/mime" "$root/mime"
XDG_DATA_DIRS="$root" update-mime-database "$root/mime" || fail "update-mime-database"
grep -qx 'application/x-quorvel-project:\*\.quorvel' <(sed -n 's/^[0-9]*://p' "$root/mime/globs2") \
  || fail "the mime database does not know *.quorvel"

# The installed window starts: its main window appears, not the packer message.
# The window runs on the X server of xvfb-run, also when the tests run offscreen.
windows=$(HOME="$work" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  "$1" & pid=$!
  for _ in $(seq 50); do
    sleep 0.2
    list=$(xwininfo -root -tree 2>/dev/null | grep -E "\"(Quorvel|Fehler)[^\"]*\"" || true)
    [ -n "$list" ] && break
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  echo "$list"' _ "$tree/bin/quorvel")
echo "$windows" | grep -q '"Quorvel' || fail "the installed quorvel showed no main window: $windows"
if echo "$windows" | grep -q '"Fehler'; then fail "the installed quorvel did not find its packer"; fi
echo "installed tree works"
