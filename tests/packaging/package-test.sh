#!/usr/bin/env bash
# Installs the build under a scratch prefix and as a Debian package into a scratch root, and runs what was
# installed: no QUORVEXPRO_HOME and no scenes of the user's, so the installed core and its presets are found.
# Needs what scripts/install-deps.sh --with-package-tools installs (CTest's package_tools runs it first).
# Arguments: the build folder, a scratch folder.
set -euo pipefail
build="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"

fail() { echo "FAIL: $*" >&2; exit 1; }

ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 \
  -c:v libx264 -preset ultrafast -c:a pcm_s16le "$scratch/clip.mkv"

# Runs one installed orvanta-cli with nothing pointing at the build tree.
check_installed() { # bin folder, core home it must find
  local bin="$1" home="$2" out="$scratch/out-$RANDOM"
  local -a run=(env -u QUORVEXPRO_HOME LOCALAPPDATA="$scratch/data-$RANDOM" "$bin/orvanta-cli")
  # Whole outputs first: grep -q stops reading early, and a writer cut off is no failure of the program.
  local version scenes
  version=$("${run[@]}" --version) || fail "$bin/orvanta-cli --version"
  [[ "${version%%$'\n'*}" =~ ^orvanta-cli\ [0-9.]+$ ]] || fail "$bin/orvanta-cli --version says: $version"
  scenes=$("${run[@]}" --list-scenes) || fail "$bin/orvanta-cli --list-scenes"
  grep -qx "H.264 MP4 (AAC)" <<< "$scenes" || fail "$bin/orvanta-cli finds no preset scenes: $scenes"
  "${run[@]}" --scene "H.264 MP4 (AAC)" --output-dir "$out" --json "$scratch/clip.mkv" > "$out.jsonl" \
    || fail "transcode with $bin/orvanta-cli: $(cat "$out.jsonl")"
  grep -q "\"coreHome\":\"$home\"" "$out.jsonl" || fail "$bin/orvanta-cli did not load the core in $home"
  [[ -s "$out/clip.mp4" ]] || fail "no output from $bin/orvanta-cli"
  local codecs
  codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out/clip.mp4")
  grep -qx h264 <<< "$codecs" || fail "$out/clip.mp4 holds no H.264 video: $codecs"
}

check_cli_man_page() { # the page
  local page
  page=$(man -l "$1" 2>/dev/null) || page=$(zcat "$1")
  grep -q -- "skip.*existing" <<< "$page" || fail "the man page lacks the options"
  local status code
  status=$(awk 'tolower($0) ~ /exit status/ { on = 1 } on && /^ *$/ { exit } on' <<< "$page")
  for code in 0 1 2 129 130 141 143; do
    grep -qw "$code" <<< "$status" || fail "the man page's exit status lacks $code: $status"
  done
  ! grep -q "FFmpeg [0-9]" <<< "$page" || fail "the man page shows FFmpeg's version as a paragraph"
}

check_tree() { # root of the installed tree (the prefix)
  local p="$1"
  for f in bin/orvanta bin/orvanta-cli lib/quorvexpro/libquorvexpro.so lib/quorvexpro/Designer \
           lib/quorvexpro/presets/scenes.json share/applications/org.orvanta.Orvanta.desktop \
           share/metainfo/org.orvanta.Orvanta.metainfo.xml share/icons/hicolor/scalable/apps/org.orvanta.Orvanta.svg \
           share/bash-completion/completions/orvanta-cli \
           share/doc/orvanta/{README.md,cli.md,events.schema.json,farm.md,scenes.md,limits.md,copyright,changelog.gz}; do
    [[ -e "$p/$f" ]] || fail "$p/$f is not installed"
  done
  # Every program on the path has its page, and the Designer beside the core.
  local program
  for program in "$p"/bin/* "$p/lib/quorvexpro/Designer"; do
    [[ -s "$p/share/man/man1/$(basename "$program").1.gz" ]] || fail "no man page for $program"
  done
  local desktop="$p/share/applications/org.orvanta.Orvanta.desktop"
  desktop-file-validate "$desktop" || fail "desktop file"
  grep -qx "Exec=orvanta %F" "$desktop" || fail "the desktop entry does not pass the files it opens"
  grep -q "^MimeType=.*video/mp4;" "$desktop" || fail "the desktop entry opens no videos"
  appstreamcli validate --no-net --explain "$p/share/metainfo/org.orvanta.Orvanta.metainfo.xml" \
    || fail "AppStream metadata"
  check_cli_man_page "$p/share/man/man1/orvanta-cli.1.gz"
  bash -c "source /usr/share/bash-completion/bash_completion 2>/dev/null; source '$p/share/bash-completion/completions/orvanta-cli'; complete -p orvanta-cli" \
    >/dev/null || fail "bash completion"
}

# The installed window under a virtual X server: its WM_CLASS names the desktop entry, so that docks tie the
# window to it.
check_window() { # bin folder
  local bin="$1" home
  home=$(mktemp -d "$scratch/window-XXXX")
  local classes
  classes=$(env -u QUORVEXPRO_HOME XDG_RUNTIME_DIR="$home" LOCALAPPDATA="$home" XDG_DATA_HOME="$home/share" \
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a bash -c '
      "$1" "$2" & window=$!
      for _ in $(seq 150); do
        ids=$(xwininfo -root -tree | awk "/\"Orvanta\"/ { print \$1 }")
        [[ -n $ids ]] && break
        sleep 0.2
      done
      for id in $ids; do xprop -id "$id" WM_CLASS; done
      kill $window' _ "$bin/orvanta" "$scratch/clip.mkv") || true
  grep -q 'WM_CLASS(STRING) = "org.orvanta.Orvanta", "Orvanta"' <<< "$classes" \
    || fail "the window of $bin/orvanta is not tied to org.orvanta.Orvanta.desktop: ${classes:-no window}"
}

# cmake --install under a prefix that the build never heard of, without root.
prefix="$scratch/prefix with space"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix"
check_installed "$prefix/bin" "$prefix/lib/quorvexpro"
check_window "$prefix/bin"

# The Debian package (gzip here, to keep the test quick).
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
  -D CPACK_PACKAGE_DIRECTORY="$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/orvanta_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libavformat59 libavcodec59 libswresample4 libavfilter8 libswscale6; do
  grep -q "$library" <<< "$depends" || fail "the package does not depend on $library: $depends"
done
# Clean at the error and warning levels; the info tags are printed for whoever reads the log.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian finds errors or warnings in $deb"
dpkg-deb -c "$deb" > "$scratch/contents.txt"
grep -q "./usr/lib/quorvexpro/libquorvexpro.so" "$scratch/contents.txt" || fail "the core is not in the package"
root="$scratch/root"
dpkg -x "$deb" "$root"
check_tree "$root/usr"
check_installed "$root/usr/bin" "$root/usr/lib/quorvexpro"
check_window "$root/usr/bin"
echo "installed tree and package OK"
