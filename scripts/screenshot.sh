#!/usr/bin/env bash
# Draws the main window offscreen into docs/main-window.png.
# "screenshot.sh identification" draws step 1 filled in and its two editors instead, each at its
# default and at its minimum size (docs/identification*.png, docs/employer-editor*.png,
# docs/union-organisation-editor*.png, docs/code-list-picker*.png, docs/notes-window*.png), on a copy of
# the delivered database.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MERO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target mero_screenshot -j2 >/dev/null
mkdir -p "$here/docs"
if [ "${1:-}" = identification ]; then
    cmake --build "$build" --target delivered_database -j2 >/dev/null
    for pair in identifikace:identification zamestnavatel:employer-editor zoos:union-organisation-editor \
        ciselnik:code-list-picker poznamky:notes-window; do
        scene="${pair%%:*}" name="${pair##*:}"
        QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/$name.png" "$scene"
        QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/$name-min.png" "$scene" min
        echo "$here/docs/$name.png"
        echo "$here/docs/$name-min.png"
    done
    exit 0
fi
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/main-window.png" "${1:-1}"
echo "$here/docs/main-window.png"
