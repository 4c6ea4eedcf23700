#pragma once
// Support for tests that use the user's keyring. They run inside
// scripts/keyring-session.sh (see medrova_qtest's KEYRING), on a private bus
// with a throw-away keyring. The roads where the keyring cannot be used run
// as child processes of the test on a bus of their own: a test executable
// whose main() starts with runKeyringChildCase() can run one of its child
// cases there through runKeyringChild().
#include <QObject>
#include <QString>

#include <optional>

// A keyring service name that no other test (or test run) uses.
QString uniqueKeyringService();

// True when a write, read and removal on the session's keyring work; `why`
// says what failed otherwise.
bool keyringUsable(QString *why);

enum class KeyringBus {
    NoSecretService, // a bus on which no Secret Service runs or can be started
    Frozen,          // a keyring that owns the Secret Service name but never answers
};

struct ChildRun
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs this executable's child case `caseName` on a bus of the given kind;
// the child sees this process's environment (WINEPREFIX included).
ChildRun runKeyringChild(KeyringBus bus, const QString &caseName);

// In main(): when this process was started as a child case, runs the test
// function of that name on `cases` and returns its exit code.
std::optional<int> runKeyringChildCase(int argc, char **argv, QObject *cases);
