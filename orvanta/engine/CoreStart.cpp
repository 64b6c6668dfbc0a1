/*
 * Starts the core in two ways. startCore goes from the environment to a client that is ready for
 * use and turns a step that fails into a Status with text for the user; startItemClient makes one
 * more client from a factory that is already loaded and answers failure with null. In both, a
 * client is handed out after its init gave no negative result and its log window was turned off,
 * in that order.
 */
#include "engine/CoreStart.h"

#include "access/CoreHome.h"
#include "pipeline/Status.h"

#include <QStringList>

#include <exception>

namespace Orvanta {
namespace {

constexpr int StartupFailed = -1;

void disableLogWindow(QuorvexPro::IClient& client) {
    client.event("errorLogWindow", {{"enabled", "false"}});
}

// Drops the client because ok() looks at nothing else: a client that was created but failed its
// init must not pass as started. core is moved from, so the caller has to return the result at
// once.
StartedCore failed(StartedCore& core, const QString& text, int exitCode) {
    core.client.reset();
    core.factory = nullptr;
    core.status = Status::failure(exitCode, text);
    return std::move(core);
}

StartedCore failed(StartedCore& core, const char* text, int exitCode) {
    return failed(core, QString::fromUtf8(text), exitCode);
}

// init gets a callback that can be called even when the caller left the logger out.
QuorvexPro::LogCallback orDiscard(QuorvexPro::LogCallback logger) {
    return logger ? std::move(logger) : [](std::string) {};
}

// An exception with an empty text gives the short message, without a "raised an exception" line
// that ends in nothing.
Status initFailure(const QString& reason) {
    if (reason.isEmpty()) {
        return Status::failure(StartupFailed, QStringLiteral("Quorvex Pro initialization failed."));
    }
    return Status::failure(
        StartupFailed,
        QStringLiteral("Quorvex Pro initialization failed.\n\nThe core raised an exception: %1").arg(reason));
}

// The core's start calls may throw; that is a failed start, not the end of the process. The failure's code is
// the start's exit code.
Status initAndDisableLogWindow(QuorvexPro::IClient& client, QuorvexPro::LogCallback logger) {
    try {
        const int result = client.init(orDiscard(std::move(logger)));
        // Zero and positive results count as started. A negative one is passed on as it is: an
        // init that gives -5 makes -5 the exit code, while an exception gives StartupFailed, -1.
        if (result < 0) {
            return Status::failure(result, QStringLiteral("Quorvex Pro initialization failed."));
        }
        disableLogWindow(client);
        return {};
    } catch (const std::exception& e) {
        return initFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return initFailure(QStringLiteral("an exception of unknown type"));
    }
}

} // namespace

StartedCore startCore(const CoreAccess::SystemEnvironmentStore& store, QuorvexPro::LogCallback logger) {
    StartedCore core;
    const auto home = CoreAccess::coreHomeDirectory(store);
    if (home.empty()) {
        return failed(
            core,
            "Unable to load Quorvex Pro.\n\nPlease make sure the QUORVEXPRO_HOME environment variable is "
            "set to the directory where the library is located.",
            StartupFailed);
    }
    try {
        core.factory = CoreAccess::createCoreFactory(home);
    } catch (const std::exception& e) {
        QString text =
            QStringLiteral("Unable to load the Quorvex Pro library.\n\nPlease verify that the Core library "
                           "and its dependencies are installed correctly.");
        // A problem with the home directory itself is the better explanation, so it is told alone.
        // Without one, the paths tried and the loader's own reason are listed.
        if (const auto problem = CoreAccess::coreHomeProblem(home); !problem.empty()) {
            text += QStringLiteral("\n\nReason: %1.").arg(QString::fromStdString(problem));
        } else {
            QStringList tried;
            for (const auto& path : CoreAccess::triedLibraryPaths(home)) {
                tried.append(QString::fromStdString(path.string()));
            }
            text += QStringLiteral("\n\nTried: %1\nReason: %2")
                        .arg(tried.join(QStringLiteral(", then ")),
                             QString::fromLocal8Bit(CoreAccess::loaderReason(e).c_str()));
        }
        return failed(core, text, StartupFailed);
    }
    try {
        core.client = core.factory();
    } catch (...) {
        // What was thrown is not kept: a factory that throws and one that gives null end in the
        // same message below.
        core.client = nullptr;
    }
    if (!core.client) {
        return failed(core, "Unable to create a Quorvex Pro instance.", StartupFailed);
    }
    if (Status status = initAndDisableLogWindow(*core.client, std::move(logger)); !status.ok()) {
        return failed(core, status.text(), status.code());
    }
    return core;
}

std::shared_ptr<QuorvexPro::IClient> startItemClient(const CoreAccess::ClientFactory& factory,
                                                     QuorvexPro::LogCallback logger) {
    if (!factory) {
        return nullptr;
    }
    try {
        auto client = factory();
        // The null test must come first, as init is called through the pointer. A client whose
        // init fails is let go when this block is left.
        if (!client || client->init(orDiscard(std::move(logger))) < 0) {
            return nullptr;
        }
        disableLogWindow(*client);
        return client;
    } catch (...) {
        return nullptr;
    }
}

} // namespace Orvanta
