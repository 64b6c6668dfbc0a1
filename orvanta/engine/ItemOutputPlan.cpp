/*
 * Chooses the output names of one item and, when asked, claims them on disk. make tries "name",
 * "name (1)" and so on until the names of one number are free both in the caller's reserved set
 * and on disk, and it takes them together or not at all. A claim is a pair of files: a placeholder
 * under the final name and a partial file named for its owner. handOver renames the partials for a
 * worker process, checkClaims tests that the placeholders are still the ones made here, and
 * removePlaceholder and releaseClaims clear up. A failure other than a taken name ends the search
 * and is returned in the plan's status.
 */
#include "engine/ItemOutputPlan.h"

#include "engine/NativePath.h"
#include "engine/OutputLeftovers.h"
#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavutil/error.h>
}

namespace Orvanta {
namespace {

// How far "name (n)" is counted before the plan gives up.
constexpr int MaxNumberedName = 9999;

QString candidateName(const QString& stem, int number) {
    return number == 0 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(number);
}

// Each removal passes on what was recorded when the file was made, so that a file is matched
// against the claim and not by name alone. partialToo is false when the partial could not be made.
void release(const ItemOutputPlan::Claim& claim, const OutputFiles::Owner& owner, bool partialToo) {
    OutputFiles::removeIfUnchanged(nativePath(claim.file), claim.placeholder, true);
    if (partialToo) {
        OutputFiles::removeIfUnchanged(OutputFiles::partialPath(nativePath(claim.file), owner), claim.partial,
                                       false);
    }
}

// Fine when every folder from base down to folder is there (made when missing) and none of them below base
// is a link.
Status makeSubfolders(const QString& base, const QString& folder) {
    // For base /out, the folder /out/a/b gives "a/b", and /out itself gives ".".
    const auto relative = nativePath(folder).lexically_relative(nativePath(base));
    // The output folder itself is the user's choice, a link or not, and is made as it is named.
    std::filesystem::path at = nativePath(base);
    std::error_code error;
    std::filesystem::create_directories(at, error);
    // With "." the outputs go straight into the base, and there is nothing below it to make or to
    // check for links.
    if (!error && relative != ".") {
        error = OutputFiles::makeFolders(nativePath(base), relative, at);
    }
    if (error == std::errc::too_many_symbolic_link_levels) {
        return ItemOutputPlan::failure(
            QStringLiteral("The folder \"%1\" in the output folder is a symbolic link; outputs "
                           "are never written through a link")
                .arg(QDir::toNativeSeparators(fileNameFromPath(at))));
    }
    if (error) {
        return ItemOutputPlan::failure(QStringLiteral("Failed to create directory:\n%1\nReason: %2")
                                           .arg(QDir::toNativeSeparators(fileNameFromPath(at)),
                                                QString::fromLocal8Bit(error.message())));
    }
    return {};
}

enum class ClaimResult { Claimed, Taken };

// The placeholder first, then the partial: a partial of a dead process then always vouches for the
// placeholder beside it, which is what lets a later run clear both.
Result<ClaimResult> claim(const QString& file, QList<ItemOutputPlan::Claim>& claims) {
    // The lock sits behind a shared pointer, so the copies of this claim in the list and later in
    // the plan hold one and the same lock.
    ItemOutputPlan::Claim made{file, {}, {}, std::make_shared<OutputFiles::PartialLock>()};
    std::error_code result = OutputFiles::createNew(nativePath(file), &made.placeholder);
    if (!result) {
        result = made.lock->create(OutputFiles::partialPath(nativePath(file)), made.partial);
        // Without its partial the placeholder is taken back, so a claim is both files or none. The
        // error is still judged below: a partial that exists already also counts as a taken name.
        if (result) {
            release(made, OutputFiles::currentOwner(), false);
        }
    }
    if (!result) {
        claims.append(made);
        return ClaimResult::Claimed;
    }
    // A folder under the wanted name blocks it just as a file does. These two errors let make go
    // on to the next number; others end its search.
    if (result == std::errc::file_exists || result == std::errc::is_a_directory) {
        return ClaimResult::Taken;
    }
    return ItemOutputPlan::failure(
        QStringLiteral("Cannot create the output file \"%1\" (%2)")
            .arg(QDir::toNativeSeparators(file), QString::fromStdString(result.message())));
}

} // namespace

Status ItemOutputPlan::failure(const QString& text) {
    return Status::failure(AVERROR(EINVAL), text);
}

// Falls back to the first templated output when the scene has several outputs; empty when there
// are scripted outputs only.
QString ItemOutputPlan::mainOutput() const {
    if (!singleOutputPath.isEmpty()) {
        return singleOutputPath;
    }
    return files.isEmpty() ? QString() : files.first();
}

// Names that differ only in case get the same key, so "Clip.mp4" and "clip.mp4" are kept apart by
// number even where the file system could hold both.
QString ItemOutputPlan::reservationKey(const QString& path) {
    // Lower case run by run: QString::toLower() turns the lone surrogates that stand for bytes that are no
    // UTF-8 into U+FFFD, and two such names would then be one.
    const QString clean = QDir::cleanPath(absoluteFileName(path));
    QString key;
    key.reserve(clean.size());
    qsizetype run = 0;
    // The loop goes one step past the end to flush the last run. A low surrogate without a high
    // one before it ends a run and is copied unchanged; a proper pair stays inside its run, so
    // toLower() sees it whole.
    for (qsizetype i = 0; i <= clean.size(); ++i) {
        if (i == clean.size() || (clean[i].isLowSurrogate() && (i == 0 || !clean[i - 1].isHighSurrogate()))) {
            key += clean.mid(run, i - run).toLower();
            if (i < clean.size()) {
                key += clean[i];
            }
            run = i + 1;
        }
    }
    return key;
}

// Looks for the partials under the present owner's name, which after handOver is the worker's.
void ItemOutputPlan::removePlaceholder() const {
    for (const Claim& held : claims) {
        release(held, owner, true);
    }
}

// Clears the partials and leaves the placeholders, or what has taken their place, under the final
// names.
void ItemOutputPlan::releaseClaims() const {
    for (const Claim& held : claims) {
        OutputFiles::removeIfUnchanged(OutputFiles::partialPath(nativePath(held.file), owner), held.partial,
                                       true);
    }
}

Status ItemOutputPlan::handOver(const OutputFiles::Owner& worker) {
    for (const Claim& held : claims) {
        const auto file = nativePath(held.file);
        const auto partial = OutputFiles::partialPath(file, owner);
        // A system code of 13 is returned as -13; a code that is not positive becomes
        // AVERROR(EIO), so the status is negative in either case.
        if (const std::error_code error =
                OutputFiles::moveIntoPlace(partial, OutputFiles::partialPath(file, worker))) {
            // The system's code, negative as FFmpeg's are.
            return Status::failure(error.value() > 0 ? -error.value() : AVERROR(EIO),
                                   QStringLiteral("Cannot rename the partial file \"%1\" (%2)")
                                       .arg(QDir::toNativeSeparators(fileNameFromPath(partial)),
                                            QString::fromStdString(error.message())));
        }
    }
    // From here on the clean-up methods build the partials' names with the worker's identity.
    owner = worker;
    return {};
}

Status ItemOutputPlan::checkClaims() const {
    for (const Claim& held : claims) {
        const auto file = OutputFiles::regularFile(nativePath(held.file));
        // The file must be the very placeholder that was made and still be empty. Another file put
        // under the name, or bytes written into it, fail the check; a plan without claims passes.
        if (!file || !(file->identity == held.placeholder) || file->size != 0) {
            return ItemOutputPlan::failure(QStringLiteral("The output file \"%1\" exists already")
                                               .arg(QDir::toNativeSeparators(held.file)));
        }
    }
    return {};
}

// scene must not be null. reserved is read to skip names and grows only when the plan succeeds.
// With claimNames false the disk is only looked at and no file or folder is made.
ItemOutputPlan ItemOutputPlan::make(const QString& inputPath, std::shared_ptr<QuorvexPro::SceneInfo> scene,
                                    const QString& directory, QSet<QString>& reserved,
                                    QSet<QString>* clearedFolders, bool claimNames) {
    ItemOutputPlan plan;
    plan.made = true;
    plan.scene = std::move(scene);
    const QString sceneName = QString::fromStdString(plan.scene->name);
    const auto outputs = SceneNodes::nodesOfType(*plan.scene, SceneNodes::Output);
    if (outputs.empty()) {
        plan.status = ItemOutputPlan::failure(QStringLiteral("Scene \"%1\" has no output").arg(sceneName));
        return plan;
    }
    // Only the last suffix goes: "a.b.mov" gives "a.b".
    const QString stem = QFileInfo(inputPath).completeBaseName();
    const QString extension = QString::fromStdString(SceneNodes::outputExtension(*outputs.front()));
    // The extension becomes part of a file name, and a separator in it would turn that name into a
    // path.
    if (extension.contains('/') || extension.contains('\\')) {
        plan.status = ItemOutputPlan::failure(
            QStringLiteral("The extension \"%1\" of scene \"%2\" must not name a folder")
                .arg(extension, sceneName));
        return plan;
    }
    const QString folderPath = QDir::cleanPath(absoluteFileName(directory));
    const QDir folder(folderPath);
    QSet<QString> clearedHere;
    // A caller that plans many items passes its own set, so that each folder is made ready once
    // for all of them; otherwise the memory lasts for this call.
    QSet<QString>& cleared = clearedFolders ? *clearedFolders : clearedHere;

    for (int number = 0; number <= MaxNumberedName; ++number) {
        // Number 1 of "clip" with the extension "mp4" is "clip (1).mp4"; an empty extension adds
        // no dot.
        const QString outputFile = QDir::cleanPath(
            folder.filePath(candidateName(stem, number) + (extension.isEmpty() ? "" : "." + extension)));
        QStringList files;
        QSet<QString> keys;
        int scripted = 0;
        // The session's file is reserved too, so that outputs named by scripts still get distinct bases.
        bool free = !reserved.contains(reservationKey(outputFile));
        for (const auto* output : outputs) {
            // Scripted outputs are only counted: they get no entry in files and no claim.
            if (SceneNodes::isScriptedOutput(*output)) {
                ++scripted;
                continue;
            }
            const auto fileNameTemplate =
                SceneNodes::propertyOr(*output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate);
            const auto resolved = SceneNodes::resolveOutputTemplate(fileNameTemplate, nativePath(outputFile));
            if (!resolved) {
                plan.status = ItemOutputPlan::failure(
                    QStringLiteral("The file name template \"%1\" of scene \"%2\" cannot be resolved")
                        .arg(QString::fromStdString(fileNameTemplate), sceneName));
                return plan;
            }
            // Tested on the resolved path, since a template can lead out of the folder by what it
            // expands to.
            if (!SceneNodes::liesInside(*resolved, nativePath(folderPath))) {
                plan.status = ItemOutputPlan::failure(
                    QStringLiteral("The file name template \"%1\" of scene \"%2\" writes "
                                   "outside the output folder \"%3\"")
                        .arg(QString::fromStdString(fileNameTemplate), sceneName,
                             QDir::toNativeSeparators(folderPath)));
                return plan;
            }
            if (SceneNodes::namesAPartialFile(*resolved)) {
                plan.status = ItemOutputPlan::failure(
                    QStringLiteral("The output file \"%1\" of scene \"%2\" %3")
                        .arg(QDir::toNativeSeparators(fileNameFromPath(*resolved)), sceneName,
                             QLatin1String(SceneNodes::PartialNameProblem)));
                return plan;
            }
            const QString file = fileNameFromPath(*resolved);
            const QString key = reservationKey(file);
            // Compared by key, so two outputs whose names differ only in case are refused as well.
            if (keys.contains(key)) {
                plan.status = ItemOutputPlan::failure(
                    QStringLiteral("Two outputs of the scene write the same file \"%1\"")
                        .arg(QDir::toNativeSeparators(file)));
                return plan;
            }
            keys.insert(key);
            files.append(file);
            free = free && !reserved.contains(key);
        }
        // Settled before the disk is touched, so a number already reserved leaves no files behind.
        if (!free) {
            continue;
        }
        QList<Claim> claims;
        ClaimResult result = ClaimResult::Claimed;
        for (const QString& file : files) {
            if (!claimNames) {
                std::error_code error;
                // symlink_status does not follow links, so a link whose target is gone still
                // counts as a taken name.
                if (std::filesystem::exists(std::filesystem::symlink_status(nativePath(file), error))) {
                    result = ClaimResult::Taken;
                    break;
                }
                continue;
            }
            const QString parent = fileNameFromPath(nativePath(file).parent_path());
            if (!cleared.contains(parent)) {
                // Subfolders that templates name are made here, never through a link; the core finds them in
                // place.
                if (plan.status = makeSubfolders(folderPath, parent); !plan.status.ok()) {
                    break;
                }
                // Must come before the claim: leftovers of a dead run may still occupy the names
                // wanted here.
                clearOutputLeftovers(parent);
                cleared.insert(parent);
            }
            const Result<ClaimResult> claimed = claim(file, claims);
            if (!claimed.ok()) {
                plan.status = claimed.status();
                break;
            }
            // Assigns the outer result, which the test after the loop reads.
            if (result = claimed.value(); result != ClaimResult::Claimed) {
                break;
            }
        }
        // Gives back what this number had claimed so far. If the first of two outputs was claimed
        // and the second is taken, both move on to the next number, so an item's templated outputs
        // are resolved from one base name.
        if (result != ClaimResult::Claimed || !plan.status.ok()) {
            for (const Claim& held : claims) {
                release(held, plan.owner, true);
            }
            if (!plan.status.ok()) {
                return plan;
            }
            continue;
        }
        plan.outputFile = outputFile;
        plan.files = files;
        plan.claims = claims;
        // Stays false when names were not to be claimed or when all outputs are scripted.
        plan.placeholderCreated = !claims.isEmpty();
        plan.scriptedOutputs = scripted;
        // Reserved only now, so that numbers given up on the way stay open to other items.
        for (const QString& key : keys) {
            reserved.insert(key);
        }
        reserved.insert(reservationKey(outputFile));
        // Both counts are needed: one templated output beside a scripted one is not the scene's
        // single output.
        if (outputs.size() == 1 && files.size() == 1) {
            plan.singleOutputPath = files.first();
        }
        return plan;
    }
    // Reached when the numbers 0 to 9999 were all taken; the last round has released its claims.
    plan.status =
        ItemOutputPlan::failure(QStringLiteral("Cannot find output file names that don't exist yet"));
    return plan;
}

} // namespace Orvanta
