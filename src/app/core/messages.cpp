/*
 * Routes the core's messages and wait-window calls to one MessageSink: the one installed with
 * setSink, or else a built-in sink that writes each message to standard error under its caption.
 * setSink only swaps a global pointer and returns the previous one so a caller can restore it; the
 * sink is not owned. The base class's wait-window methods do nothing, so a sink overrides only
 * what it can show.
 */
#include "app/core/messages.h"

#include "data/errors.h"

#include <cstdio>

namespace mero {

void MessageSink::showProgress(int, int, int) {}
void MessageSink::hideProgress() {}
void MessageSink::showInfo(const QString&) {}
void MessageSink::hideInfo() {}

namespace {

class StderrSink final : public MessageSink {
public:
    void error(const QString& text) override { print("Chyba", text); }
    // Standard error cannot ask the user, so every confirmation is answered Cancel.
    ConfirmResult confirm(const QString& text) override {
        print("Potvrzení", text);
        return ConfirmResult::Cancel;
    }
    void info(const QString& text) override { print("Informace", text); }
    void unhandled(const QString& text) override { print("Lokální pořizovací program MERO", text); }

private:
    static void print(const char* caption, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", caption, text.toLocal8Bit().constData());
    }
};

StderrSink g_stderrSink;
MessageSink* g_sink = nullptr;

MessageSink& current() {
    // The cast gives both branches the same reference type; with no sink installed the
    // standard-error sink is used.
    return g_sink ? *g_sink : static_cast<MessageSink&>(g_stderrSink);
}

} // namespace

void TMessages::Error(const QString& text) {
    current().error(text);
}

ConfirmResult TMessages::Confirm(const QString& text) {
    return current().confirm(text);
}

void TMessages::Info(const QString& text) {
    current().info(text);
}

void TMessages::Unhandled(const QString& text) {
    current().unhandled(text);
}

MessageSink* TMessages::setSink(MessageSink* sink) {
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

// Returns the fallback sink when none is installed, so the result is never null.
MessageSink* TMessages::sink() {
    return &current();
}

void ShowProgress(int minimum, int maximum, int position) {
    current().showProgress(minimum, maximum, position);
}

void HideProgress() {
    current().hideProgress();
}

void ShowInfo(const QString& text) {
    current().showInfo(text);
}

void HideInfo() {
    current().hideInfo();
}

void ReportError(const std::exception& e) {
    // A silent abort shows nothing because its message has been shown already.
    if (!dynamic_cast<const SilentAbort*>(&e))
        TMessages::Error(ErrorText(e));
}

} // namespace mero
