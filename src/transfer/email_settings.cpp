/*
 * Reads the processor's collection address from the program's settings, trimmed, and falls back to
 * kDefaultProcessorAddress when there is no store or the value is missing or blank.
 */
#include "transfer/email_settings.h"

#include "data/data_module.h"
#include "data/settings_store.h"

namespace mero {

QString ProcessorAddress(const SettingsSource* settings) {
    if (settings) {
        const std::optional<QString> value =
            settings->value(QString::fromLatin1(kProgramKey), QString::fromLatin1(kProcessorAddressValue));
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    }
    return QString::fromLatin1(kDefaultProcessorAddress);
}

} // namespace mero
