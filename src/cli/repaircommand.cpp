// tunevault-cli repair [--catalogue FILE]: repairs and compacts the catalogue as the window's
// "Repair and compact" does (the same command: the same hold, backup and work files), for a
// catalogue the window cannot open.
//
// Exit code 0 when the catalogue was repaired and compacted, 1 when it was not.

#include "clicommand.h"
#include "commandline.h"

#include "catalogue/compact.h"

namespace tv::cli {

namespace {

int runRepair(const QStringList &args);
const Registration kRepairCommand({"repair", "repair [--catalogue FILE]", runRepair});

// The command's messages, kept for the terminal instead of shown in boxes.
class TerminalPrompts : public Prompts {
public:
    struct Message {
        QString text;
        Icon icon;
    };
    QList<Message> messages;

    Answer message(const QString &text, Buttons, Icon icon, const QString &) override
    {
        messages.append({text, icon});
        return Answer::OK;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogRequest &) override { return std::nullopt; }
    std::optional<QString> folder(const QString &, const QString &) override { return std::nullopt; }
};

int runRepair(const QStringList &args)
{
    QCommandLineParser p;
    const QCommandLineOption catalogueOpt = catalogueOption();
    p.addOption(catalogueOpt);
    if (const int rc = parseCommand(p, kRepairCommand.command, args); rc >= 0)
        return rc;
    if (!p.positionalArguments().isEmpty())
        return usageError(kRepairCommand.command, QStringLiteral("repair takes no arguments"));
    QString catalogue;
    if (const int rc = catalogueToUse(givenCatalogue(p, catalogueOpt), &catalogue); rc >= 0)
        return rc;

    TerminalPrompts prompts;
    CompactTuneVault(catalogue, prompts, CompactCalls{});
    // The command ends with one message: its information when it is done, else the failure,
    // followed by the command's location.
    const bool done = !prompts.messages.isEmpty() && prompts.messages.last().icon == Icon::Information;
    for (const TerminalPrompts::Message &m : prompts.messages) {
        if (m.icon == Icon::Information) {
            out(printable(m.text) + QLatin1Char('\n'));
            continue;
        }
        reportFailure(catalogue, m.text);
    }
    if (!done)
        return kExitFailed;
    out(QStringLiteral("backup: %1\n").arg(printable(compactBackupName(catalogue))));
    return kExitOk;
}

}  // namespace

}  // namespace tv::cli
