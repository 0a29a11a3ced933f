#include "runtime/RuntimeStart.h"

#include "packaging/CommandLine.h"
#include "packaging/ResourceModule.h"
#include "runtime/ApplicationArchive.h"
#include "runtime/Form.h"
#include "runtime/MainClasses.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

namespace ivu {

namespace {

constexpr std::size_t CLASS_TOKEN = 2;
constexpr std::size_t ARCHIVE_TOKEN = 3;
constexpr std::size_t FIRST_ARGUMENT = 4;

int fail(const std::string& message)
{
    std::fprintf(stderr, "roamtrace: %s\n", message.c_str());
    return 1;
}

} // namespace

int RuntimeStart::run(std::u16string_view commandLine, const void* module)
{
    using roamtrace::packaging::CommandLine;
    const std::vector<std::u16string> tokens = CommandLine::split(commandLine);
    if (tokens.size() <= ARCHIVE_TOKEN)
        return fail("the runtime's command line names no main class and archive");
    const std::string className = CommandLine::toUtf8(tokens[CLASS_TOKEN]);
    const MainClasses::Main main = MainClasses::find(className);
    if (main == nullptr)
        return fail("no main class " + className + " in the runtime");
    QString error;
    if (!ApplicationArchive::openModule(module, QString::fromStdU16String(tokens[ARCHIVE_TOKEN]), error))
        return fail("cannot read the application archive: " + error.toStdString());

    const auto* resources = static_cast<const roamtrace::packaging::ResourceModule*>(module);
    std::vector<std::string> arguments{ resources->executablePath != nullptr ? resources->executablePath
                                                                             : "roamtrace" };
    for (std::size_t i = FIRST_ARGUMENT; i < tokens.size(); ++i)
        arguments.push_back(CommandLine::toUtf8(tokens[i]));
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    if (const QString label = qEnvironmentVariable(CHOOSE_VARIABLE); !label.isEmpty())
        chooseMenuItemInFirstPanel(label);
    return main(static_cast<int>(arguments.size()), argv.data());
}

void RuntimeStart::chooseMenuItemInFirstPanel(const QString& label)
{
    // Menu texts carry the accelerator as "&": "Exit$x" is shown as "E&xit".
    const qsizetype dollar = label.lastIndexOf(QLatin1Char('$'));
    const QString wanted = dollar < 0 ? label : label.left(dollar);
    Form::setShowHook([wanted, done = false](Form& form) mutable {
        if (done)
            return;
        done = true;
        QAction* chosen = nullptr;
        for (QMenu* menu : form.findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                if (chosen == nullptr && QString(action->text()).remove(QLatin1Char('&')) == wanted)
                    chosen = action;
            }
        }
        if (chosen == nullptr) {
            std::fprintf(stderr, "roamtrace: no menu item %s in the first panel\n", qPrintable(wanted));
            return;
        }
        // After the show event, as a user's choice would come.
        QTimer::singleShot(0, chosen, &QAction::trigger);
    });
}

} // namespace ivu
