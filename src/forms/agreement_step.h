#pragma once

namespace mero {

class TData;
class TFormMain;
class TFormEPKS;

// Puts the agreement list into step 2 of the main window: the registrations re-read on every entry to
// the step, the list created on the first entry and shown on every later one.
void InstallAgreementStep(TFormMain& form, TData& data);

// The agreement list of the main window; nullptr before step 2 was first shown.
TFormEPKS* AgreementList(const TFormMain& form);

} // namespace mero
