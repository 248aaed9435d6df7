#pragma once
// The prompts of the MIDI benchmarks: every message is counted and printed, nothing else is
// asked; a benchmark that met one fails.

#include "app/prompts.h"

#include <cstdio>

namespace bench {

class CountingPrompts : public tv::Prompts {
public:
    int messages = 0;
    tv::Answer message(const QString &text, tv::Buttons, tv::Icon, const QString &) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return tv::Answer::OK;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> openFile(const tv::FileDialogRequest &) override { return {}; }
    std::optional<QString> folder(const QString &, const QString &) override { return {}; }
};

}  // namespace bench
