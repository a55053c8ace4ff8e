#pragma once

namespace mero {

class TData;
class TFormMain;

// Puts the sending form into step 3 of the main window: made on the first visit, its year list
// refilled on every visit. Removes the transfer files an earlier run left in the private temporary
// folder.
void InstallSendingStep(TFormMain& form, TData& data);

} // namespace mero
