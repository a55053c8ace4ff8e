#!/usr/bin/env bash
# Draws offscreen into docs/: the bare main window (main-window.png), the first pages of a printed form
# and of the check protocol (form-01.png, check-protocol.png), the questionnaire sheets (sheet-*.png),
# step 3 with the sending form (step3-odeslani.png), the e-mail settings dialog (email-settings.png),
# step 2 with the agreement list of a demo database (step2-kolektivni-smlouvy.png) and the
# new-agreement dialog (new-agreement.png).
# "screenshot.sh identification" draws step 1 filled in and its windows instead, each at its default and
# at its minimum size (docs/identification*.png, docs/employer-editor*.png,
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

# Report pages, offscreen: the first page of the printed form of a demo agreement of variant 1 and the
# first page of the check protocol of a small demo year (mero-admin, pdftoppm from poppler-utils).
cmake --build "$build" --target mero-admin -j2 >/dev/null
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
cp "$build/resources/data.db3" "$reports/demo.db3"
chmod u+w "$reports/demo.db3"
"$build/src/mero-admin" demo --db "$reports/demo.db3" --agreements 60 --years 2026-2026 --seed 11 >/dev/null
agreement="$(/usr/bin/python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); print("%d:%d" % c.execute("SELECT ID_EPKS, ID_INST_EPKS FROM EPKS WHERE ID_TYPSUBJ = 1 ORDER BY ID_EPKS LIMIT 1").fetchone())' "$reports/demo.db3")"
QT_QPA_PLATFORM=offscreen "$build/src/mero-admin" print --db "$reports/demo.db3" --agreement "$agreement" --out "$reports/form.pdf" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/src/mero-admin" check --db "$reports/demo.db3" --format pdf --out "$reports/protocol.pdf" >/dev/null || true
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$reports/form.pdf" "$here/docs/form-01"
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$reports/protocol.pdf" "$here/docs/check-protocol"
echo "$here/docs/form-01.png"
echo "$here/docs/check-protocol.png"

# The questionnaire sheets on the same demo database: the first tab of variants 1 and 4, a dense tab
# with the error markers after "Kontrola", and the tariff table.
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs" sheets "$reports/demo.db3"
for name in sheet-01 sheet-04 sheet-01-markers sheet-01-tarify; do echo "$here/docs/$name.png"; done

# Step 3 with the sending form, and the e-mail settings dialog with "LOCAL" chosen.
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/step3-odeslani.png" odeslani
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/email-settings.png" email
echo "$here/docs/step3-odeslani.png"
echo "$here/docs/email-settings.png"

# Step 2 with the agreement list of a small demo database, and the new-agreement dialog.
cp "$build/resources/data.db3" "$reports/agreements.db3"
chmod u+w "$reports/agreements.db3"
"$build/src/mero-admin" demo --db "$reports/agreements.db3" --agreements 24 --years 2023-2026 --seed 5 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/step2-kolektivni-smlouvy.png" smlouvy "$reports/agreements.db3"
QT_QPA_PLATFORM=offscreen "$build/tests/gui/mero_screenshot" "$here/docs/new-agreement.png" nova-smlouva "$reports/agreements.db3"
echo "$here/docs/step2-kolektivni-smlouvy.png"
echo "$here/docs/new-agreement.png"
