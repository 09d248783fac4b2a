#pragma once
// The analysis behind Worker::run, as a plain function, with seams for tests that change
// the file while a run is under way. Not for use outside the analysis module and its tests.

#include <QString>
#include <filesystem>
#include <functional>
#include <variant>

#include "analysis_result.h"

namespace analysis_detail {

// Called on the job's thread at fixed points of a run.
struct RunHooks
{
    // After the header test, before the file is stamped and verified.
    std::function<void()> after_header_test;
    // After the verifier has returned, before the size is measured.
    std::function<void()> before_measure;
};

// The whole run: the record, or the failure's description.
std::variant<AnalysisResult, QString> analyse(const QString& path, const RunHooks& hooks = {});

// The path in native form: native separators, repeated separators collapsed, "."
// components dropped; ".." is kept as written.
QString native_clean_path(const QString& path);

// A path as text to a file-system path, without a lossy detour through a narrow encoding.
std::filesystem::path to_fs_path(const QString& path);

// Shown when a path names a folder, a device, a pipe or anything else that is not a file
// of fixed length: such a thing has no end to read up to.
inline constexpr char16_t kNotRegularFile[] = u"Wskazana ścieżka nie jest zwykłym plikiem.";

}  // namespace analysis_detail
