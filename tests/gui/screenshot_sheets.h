#pragma once

#include <QString>

// The questionnaire sheets on a demo database (scene "sheets"): writes sheet-01.png (first tab of
// variant 1), sheet-04.png (first tab of variant 4), sheet-01-markers.png (a dense tab after
// "Kontrola") and sheet-01-tarify.png (the tariff table) into the folder. Returns the exit code.
int RunSheetScene(const QString& folder, const QString& database);
