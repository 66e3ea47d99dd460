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
         share/doc/quorvel/text-encodings.md share/doc/quorvel/batch-builds.md \
         share/mime/packages/org.quorvel.Quorvel.xml \
         lib/mime/packages/org.quorvel.Quorvel \
         share/applications/org.quorvel.Quorvel.desktop share/metainfo/org.quorvel.Quorvel.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.quorvel.Quorvel.svg \
         share/icons/hicolor/48x48/apps/org.quorvel.Quorvel.png \
         share/icons/hicolor/256x256/apps/org.quorvel.Quorvel.png \
         share/bash-completion/completions/quorvel-cli share/bash-completion/completions/quorvel \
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

# Every list of what Quorvel reads is whole: the program's own table of file
# extensions (the completion's "files" line) is in --help, the man page's
# DESCRIPTION, the completion of both programs and, by the system's MIME
# database, the desktop entry's MimeType (text/plain left out on purpose).
extensions=$("$tree/bin/quorvel-cli" --completion-words | sed -n 's/^files //p')
[ -n "$extensions" ] || fail "quorvel-cli --completion-words gives no file extensions"
help=$("$tree/bin/quorvel-cli" --help)
description=$(zcat "$tree/share/man/man1/quorvel-cli.1.gz" | sed -n '/^\.SH DESCRIPTION/,/^\.SH /p' | sed 's/\\&//g')
names=$root/names
mkdir -p "$names"
for extension in $extensions; do
  grep -qw -- "$extension" <<<"$help" || fail "quorvel-cli --help does not name .$extension"
  grep -qw -- "$extension" <<<"$description" || fail "quorvel-cli(1) DESCRIPTION does not name .$extension"
  touch "$names/a.$extension" "$names/B.${extension^^}"
  type=$(sed -n "s/^[0-9]*:\([^:]*\):\*\.$extension\$/\1/p" /usr/share/mime/globs2 | head -n1)
  if [ -n "$type" ] && [ "$type" != text/plain ]; then
    case ";$mimetypes" in *";$type;"*) ;; *) fail "the desktop entry does not offer $type (.$extension)" ;; esac
  fi
done
touch "$names/notes.md"
for program in quorvel-cli quorvel; do
  offered=$(bash -c 'shopt -s extglob; source "$1"; cd "$2"; COMP_WORDS=("$3" ""); COMP_CWORD=1
                     f=${3##*/}; _${f//-/_}; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$tree/share/bash-completion/completions/$program" "$names" "$tree/bin/$program" | sort)
  for extension in $extensions; do
    grep -qx -- "a.$extension" <<<"$offered" || fail "$program completion does not offer a.$extension"
    grep -qx -- "B.${extension^^}" <<<"$offered" || fail "$program completion does not offer B.${extension^^}"
  done
  ! grep -qx notes.md <<<"$offered" || fail "$program completion offers notes.md"
done
# The guide says when a 480-wide PNG is not taken unchanged.
grep -A2 'is taken unchanged' "$tree/share/doc/quorvel/quorvel-guide.html" | grep -q 're-encoded' \
  || fail "the guide does not say when a PNG 480 wide is re-encoded"
# The AppStream description says what Quorvel does now.
for word in PDF archives 'Scan preparation' projects batch; do
  grep -q "$word" "$tree/share/metainfo/org.quorvel.Quorvel.metainfo.xml" \
    || fail "the AppStream description does not mention $word"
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
