#!/usr/bin/env python3
"""orvanta-cli's bash completion, typed into an interactive bash under a pseudo-terminal.

Each case types a command line with Tab where a person would press it, then Enter. orvanta-cli there is a stand-in
that answers --help with the real program's help, --list-scenes with the default scenes and one name full of
shell characters, and otherwise prints the arguments it got: what the shell made of the completed line.

Arguments: the completion file, the real orvanta-cli, the preset scene file.
"""

import json
import os
import pty
import select
import sys
import tempfile

completion, real_cli, presets = sys.argv[1:4]
TRICKY = "Tom's $HOME & \"best\" `x`"
PROMPT = "READY> "
TIMEOUT_S = 20

# (what is typed, the arguments orvanta-cli must get)
CASES = [
    # Two names begin with "H.264 ": the common part first, then more letters pick one.
    ("orvanta-cli --scene H.264\tMP\t clip.mov", ["--scene", "H.264 MP4 (AAC)", "clip.mov"]),
    ("orvanta-cli --scene H.264\\ m\t", ["--scene", "H.264 master + proxy"]),
    ('orvanta-cli --scene "H.264 MP\t clip.mov', ["--scene", "H.264 MP4 (AAC)", "clip.mov"]),
    ('orvanta-cli --scene "H.264\tm\t', ["--scene", "H.264 master + proxy"]),
    ("orvanta-cli --scene 'ProRes\t", ["--scene", "ProRes 422 HQ MOV (PCM)"]),
    ("orvanta-cli --scene=FFV1\t", ["--scene=FFV1 lossless MKV (FLAC)"]),
    ("orvanta-cli --scene Tom\t", ["--scene", TRICKY]),
    ('orvanta-cli --scene "Tom\t', ["--scene", TRICKY]),
    ("orvanta-cli --scene 'Tom\t", ["--scene", TRICKY]),
    ("orvanta-cli --sce\t", ["--scene"]),
    # The short forms take the same values.
    ("orvanta-cli -s 'ProRes\t", ["-s", "ProRes 422 HQ MOV (PCM)"]),
    ("orvanta-cli -o ou\t", ["-o", "out dir/"]),
    # What an option takes comes from --help: a folder, a file.
    ("orvanta-cli --output-dir ou\t", ["--output-dir", "out dir/"]),
    ("orvanta-cli --files-from li\t", ["--files-from", "list (1).txt"]),
]


def stand_in(folder):
    os.mkdir(os.path.join(folder, "out dir"))
    open(os.path.join(folder, "list (1).txt"), "w").close()
    names = [scene["name"] for scene in json.load(open(presets, encoding="utf-8"))["scenes"]] + [TRICKY]
    with open(os.path.join(folder, "names"), "w", encoding="utf-8") as stream:
        stream.write("\n".join(names) + "\n")
    path = os.path.join(folder, "orvanta-cli")
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(f"""#!/bin/bash
case "$1" in
  --help) ASAN_OPTIONS=detect_leaks=0 exec '{real_cli}' --help ;;
  --list-scenes) exec cat '{folder}/names' ;;
  *) for a in "$@"; do printf '<%s>\\n' "$a"; done ;;
esac
""")
    os.chmod(path, 0o755)
    rc = os.path.join(folder, "bashrc")
    with open(rc, "w", encoding="utf-8") as stream:
        stream.write(f"""source /usr/share/bash-completion/bash_completion
source '{completion}'
PATH='{folder}':$PATH
PS1='{PROMPT}'
bind 'set bell-style none'
""")
    return rc


def read_until(fd, marker):
    output = b""
    while marker not in output:
        ready, _, _ = select.select([fd], [], [], TIMEOUT_S)
        if not ready:
            # A line left open (a quote never closed) waits for more: give it up.
            os.write(fd, b"\x03")
            return output.decode(errors="replace") + "\n(no prompt came back)"
        output += os.read(fd, 65536)
    return output.decode(errors="replace")


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        rc = stand_in(folder)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            os.environ.update(TERM="dumb", INPUTRC="/dev/null", HISTFILE="/dev/null")
            os.execvp("bash", ["bash", "--noprofile", "--rcfile", rc, "-i"])
        try:
            read_until(fd, PROMPT.encode())
            for typed, expected in CASES:
                # Completion runs as the keys arrive, so the whole line goes at once; the echo and the stand-in's
                # lines ("<argument>") come before the next prompt.
                os.write(fd, typed.encode() + b"\r")
                lines = read_until(fd, PROMPT.encode()).replace("\r", "").split("\n")
                got = [line[1:-1] for line in lines if line.startswith("<") and line.endswith(">")]
                ok = got == expected
                failures += not ok
                print(f"{'ok' if ok else 'FAIL'}: {typed!r} gave {got}, wants {expected}")
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
