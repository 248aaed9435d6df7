#pragma once
// clsProcess: starts one external program and tells when it has ended. One object per launch.
// The argument text reaches the program as one argument, whatever it holds (blanks, quotes,
// semicolons): it is handed over in an argument list, never through a shell. The program
// inherits the catalogue program's environment, current folder and standard input and output.
//
//   tv::clsProcess p;
//   p.setProgramName(path);
//   p.setArguments(song);          // may be empty: then no argument at all
//   p.Exec();
//   while (!p.IsTerminated())      // each test waits at most 10 ms
//       QCoreApplication::processEvents();
//
// A program that cannot be started counts as ended at once; startFailed() and errorText() tell
// why. A program still running when the object goes is left running (closing the catalogue
// does not end the programs it started).

#include <QString>

class QProcess;

namespace tv {

class clsProcess {
public:
    // How long IsTerminated waits for the program, in milliseconds.
    static constexpr int kTerminationWait = 10;

    clsProcess();
    ~clsProcess();
    clsProcess(const clsProcess &) = delete;
    clsProcess &operator=(const clsProcess &) = delete;

    void setProgramName(const QString &name) { m_programName = name; }
    void setArguments(const QString &arguments) { m_arguments = arguments; }

    // Starts the program at ProgramName, taken exactly as configured. Reports nothing back;
    // see startFailed().
    void Exec();
    // True once the started program has ended (now or earlier), or when it could not be
    // started; waits at most kTerminationWait ms for it.
    bool IsTerminated();

    bool startFailed() const { return m_startFailed; }
    // The reason a start failed, for a message.
    QString errorText() const { return m_errorText; }

private:
    QString m_programName;
    QString m_arguments;
    QProcess *m_process = nullptr;
    bool m_startFailed = false;
    QString m_errorText;
};

}  // namespace tv
