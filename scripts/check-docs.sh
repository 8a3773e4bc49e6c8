#!/usr/bin/env bash
# Checks that what README.md and docs/ name in backticks exists: each command
# `bash scripts/...` names a script of the repository, each path that starts
# with a folder or file of the repository exists (as named, or as the stem of
# files), and each class or function name of the kit appears in its sources.
# The test command runs it; it prints every miss and fails on one.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'EOF'
import os, re, subprocess, sys

docs = ["README.md"] + sorted(os.path.join("docs", f) for f in os.listdir("docs") if f.endswith(".md"))
sources = [d for d in ("Platform", "Trovix", "DRLibrary", "Nebrik", "Mobrel", "Kindra", "Simulators", "examples",
                       "cmake", "scripts", "tests", "bench", "fuzz") if os.path.isdir(d)]
top = set(os.listdir("."))
# Names of the kit: its prefixes, or a namespace of its own.
kit_name = re.compile(r"^(?:(?:platform|trovix|mobrel|kindra|simulators)::)?"
                      r"(?:TVX|Trovix|Mobrel|Kindra|GDRL|Core|Simulated|RestConnector|CH3_|EmvDevice3|ZAZezova|"
                      r"DEROV|Curl|Http|SQLite|Keyed|Terminal|Plugin|UrlQuery|URLParser)[A-Za-z0-9_]*"
                      r"(?:::[A-Za-z_][A-Za-z0-9_]*)*(?:\(.*\))?$")
call = re.compile(r"^([a-z][A-Za-z0-9_]*)\(.*\)$")

def in_sources(word, cache={}):
    if word not in cache:
        found = subprocess.run(["grep", "-rqw", "--include=*.h", "--include=*.cpp", "--include=*.txt",
                                "--include=*.cmake", "--include=*.in", "--include=*.sh", word] + sources)
        cache[word] = found.returncode == 0
    return cache[word]

def path_exists(path):
    path = path.rstrip("/")
    if os.path.exists(path):
        return True
    folder, stem = os.path.split(path)
    return os.path.isdir(folder or ".") and any(f.startswith(stem + ".") or f.startswith(stem + "_")
                                                for f in os.listdir(folder or "."))

misses = []
for doc in docs:
    text = open(doc, encoding="utf-8").read()
    text = re.sub(r"```.*?```", "", text, flags=re.S)   # code blocks are excerpts, not names
    for line_number, line in enumerate(text.split("\n"), 1):
        for token in re.findall(r"`([^`\n]+)`", line):
            token = token.strip()
            where = f"{doc}:{line_number}: `{token}`"
            if token.startswith("bash "):
                script = token.split()[1]
                if not os.path.isfile(script):
                    misses.append(where + " (no such script)")
                continue
            if re.fullmatch(r"[A-Za-z0-9_.\-/*]+", token) and "/" in token and token.split("/")[0] in top:
                if "*" not in token and "..." not in token and not path_exists(token):
                    misses.append(where + " (no such path)")
                continue
            if kit_name.match(token):
                for word in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", token.split("(")[0]):
                    if word not in ("platform", "trovix", "mobrel", "kindra", "simulators") and not in_sources(word):
                        misses.append(where + f" ({word} not in the sources)")
                continue
            m = call.match(token)
            if m and not in_sources(m.group(1)):
                misses.append(where + f" ({m.group(1)} not in the sources)")

for miss in misses:
    print(miss)
print(f"check-docs: {len(docs)} documents, {len(misses)} misses")
sys.exit(1 if misses else 0)
EOF
