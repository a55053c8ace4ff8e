#pragma once

#include <QString>

// Pictures of the identification step and its editors on a copy of the delivered database with a
// sample employer and union organisation: scene "identifikace" (the main window on step 1),
// "zamestnavatel" (the employer editor), "zoos" (the union-organisation editor), "ciselnik" (the picker
// of the second-level sectors) or "poznamky" (the notes window); "min" draws the
// window at its minimum size. Returns the exit code, or -1 when the scene is not one of these.
int RunIdentificationScene(const QString& scene, const QString& target, bool minimum);
