#pragma once

namespace mero {

class TData;
class TFormMain;
class TFormIdentifikace;

// Puts the identification form into step 1 of the main window: created on the first entry to the step,
// shown on every later one, "Uložit změny" switching to step 2, and SaveIdentification run whenever
// step 1 is left.
void InstallIdentificationStep(TFormMain& form, TData& data);

// The identification form of the main window; nullptr before step 1 was first shown.
TFormIdentifikace* IdentificationForm(const TFormMain& form);

} // namespace mero
