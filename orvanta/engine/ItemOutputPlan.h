#pragma once

#include "QuorvexPro/SceneInfo.h"
#include "engine/pipeline/Status.h"
#include "scene/OutputFiles.h"
#include "scene/PartialLock.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace Orvanta {

// The files one item will write, named from the scene's output templates and reserved against each other,
// against the other items of the batch and against files that exist.
struct ItemOutputPlan {
    // One name the plan holds: an empty placeholder created under the final name, and beside it the empty
    // partial file that says which process the placeholder belongs to (and that the core then writes).
    struct Claim {
        QString file;
        OutputFiles::Identity placeholder;
        OutputFiles::Identity partial;
        // Held by every copy of the plan in this process until the last one goes: a living session's partial
        // is never taken for a leftover.
        std::shared_ptr<OutputFiles::PartialLock> lock;
    };

    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    QString outputFile;       // the session's "filename": <directory>/<input name>[ (n)].<extension>
    QStringList files;        // every file the scene's placeholder templates write
    QString singleOutputPath; // set when the scene has exactly one output
    bool placeholderCreated = false;
    QList<Claim> claims;                                    // one per entry of files
    OutputFiles::Owner owner = OutputFiles::currentOwner(); // whose name the partial files carry
    int scriptedOutputs = 0; // outputs named by JavaScript templates: not checked for existing files
    Status status;           // why the outputs cannot be planned; ok for a plan that holds its names
    bool made = false;       // false for the empty plan that asks the item to plan for itself

    // The path shown for the item: the single output, else the first file, else empty.
    QString mainOutput() const;

    // Plans the outputs of inputPath for scene into directory. Each name is claimed by an exclusive create
    // that follows no link; a taken name moves the whole plan on to the next number. Reserves the files in
    // reserved (cleaned, lower-cased absolute paths). Before it claims names in a folder it clears the
    // leftovers of dead processes there, once per folder listed in clearedFolders (every time without it).
    // Without claimNames (a dry run) it only names: a name is taken when something is there already, and
    // nothing is created, cleared or claimed.
    static ItemOutputPlan make(const QString& inputPath, std::shared_ptr<QuorvexPro::SceneInfo> scene,
                               const QString& directory, QSet<QString>& reserved,
                               QSet<QString>* clearedFolders = nullptr, bool claimNames = true);

    // A plan fails on its names, never on the media: its code says that the request is invalid.
    static Status failure(const QString& text);

    // The form in which paths are reserved and compared.
    static QString reservationKey(const QString& path);

    // Removes what the plan created and still finds unchanged: its empty placeholders and its partial files.
    // Never anything else.
    void removePlaceholder() const;
    // After a finished session: removes partial files that the core left unused.
    void releaseClaims() const;
    // Fine while every placeholder is still the plan's own; else a failure that names the first one taken
    // over.
    Status checkClaims() const;
    // Gives the partial files to the process that will run the item (a worker): they take its name, so that
    // its core finds them. Else a failure that names the first one that cannot be renamed and why.
    Status handOver(const OutputFiles::Owner& worker);
};

} // namespace Orvanta
