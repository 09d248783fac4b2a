// How fast a verification and an analysis run, beside what they cannot beat: reading the file
// and OpenSSL's SHA-256 over the same bytes already in memory. Prints the figures and their
// ratios to these limits; it asserts nothing.
//
//   weryfikator_bench --documents=FOLDER [Google Benchmark flags]
//
// FOLDER holds bench-*.pdf and trust/vermiko.crt, as weryfikator_bench_documents makes them.
// Every file is read once before its benchmarks, so all figures are for a warm page cache.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_range.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"
#include "worker.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

struct Document
{
    fs::path path;
    std::size_t size = 0;
    std::string label;  // "64MiB"
};

fs::path g_folder;
std::vector<Document> g_documents;

fs::path certificate()
{
    return g_folder / "trust" / "vermiko.crt";
}

std::unique_ptr<std::uint8_t[]> fresh_buffer(std::size_t size)
{
    return std::make_unique_for_overwrite<std::uint8_t[]>(size + 1);
}

// Reads the whole file into `out` in pieces of 1 MiB with read(2).
std::size_t read_into(const fs::path& path, std::uint8_t* out, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, out + total, std::min(kPiece, size - total));
        if (n <= 0) break;
        total += std::size_t(n);
    }
    ::close(fd);
    return total;
}

std::vector<std::uint8_t> load(const Document& d)
{
    std::vector<std::uint8_t> bytes(d.size);
    if (read_into(d.path, bytes.data(), d.size) != d.size) {
        throw std::runtime_error("short read of " + d.path.string());
    }
    return bytes;
}

void warm(const Document& d)
{
    (void)load(d);
}

// Processor time of the whole process, all threads, in seconds.
double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time per iteration over all threads, in milliseconds: the work done, which
// the machine's load does not change much, unlike the time it takes.
struct ProcessCpu
{
    double start = process_cpu_seconds();
    void report(benchmark::State& state) const
    {
        if (state.iterations() == 0) return;
        state.counters["cpu_all_threads_ms"] =
            (process_cpu_seconds() - start) * 1e3 / double(state.iterations());
    }
};

std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> a,
                                 std::span<const std::uint8_t> b = {})
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    for (const auto span : {a, b}) {
        for (std::size_t done = 0; done < span.size(); done += kPiece) {
            EVP_DigestUpdate(ctx.get(), span.data() + done, std::min(kPiece, span.size() - done));
        }
    }
    std::vector<std::uint8_t> digest(32);
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
    return digest;
}

// ---- limits ----

// A whole file into a new buffer of its size: what holding the document in memory costs.
void BM_read(benchmark::State& state, const Document* d)
{
    warm(*d);
    const ProcessCpu cpu;
    for (auto _ : state) {
        auto buffer = fresh_buffer(d->size);
        benchmark::DoNotOptimize(read_into(d->path, buffer.get(), d->size));
        benchmark::ClobberMemory();
    }
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

// SHA-256 over the whole file, already in memory.
void BM_sha256_memory(benchmark::State& state, const Document* d)
{
    const std::vector<std::uint8_t> bytes = load(*d);
    const ProcessCpu cpu;
    for (auto _ : state) benchmark::DoNotOptimize(sha256(bytes));
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

// SHA-256 over the two signed spans, already in memory.
void BM_sha256_spans(benchmark::State& state, const Document* d)
{
    const std::vector<std::uint8_t> bytes = load(*d);
    const std::span<const std::uint8_t> file(bytes);
    const SignatureLocation where = locate_signature(file);
    if (!where.byte_range) {
        state.SkipWithError("no byte range");
        return;
    }
    const ByteRange r = *where.byte_range;
    const auto span1 = file.subspan(r.offset1, r.length1);
    const auto span2 = file.subspan(r.offset2, r.length2);
    const ProcessCpu cpu;
    for (auto _ : state) benchmark::DoNotOptimize(sha256(span1, span2));
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(span1.size() + span2.size()));
}

// ---- the product ----

// One pass of the verifier over the file as it runs inside it: each piece (of the verifier's
// size) read into a new buffer of the file's size, searched ("/Encrypt", the byte-range array, the
// hex strings) and hashed right after. `search` false leaves the searches out (the whole piece is
// hashed), so that the two passes' difference is what the searches add; the time spent inside the
// searches themselves is counted as well, as "searching_ms".
void BM_pass(benchmark::State& state, const Document* d, bool search)
{
    const std::size_t kVerifierPiece = verification::VerifierOptions{}.read_piece;
    warm(*d);
    double searching = 0;
    for (auto _ : state) {
        auto buffer = fresh_buffer(d->size);
        std::ifstream in(d->path, std::ios::binary);
        verification::DocumentScanner scan(std::span<const std::uint8_t>(buffer.get(), d->size),
                                           true);
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
        EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
        std::size_t total = 0;
        std::size_t hashed = 0;
        const auto timed_advance = [&](std::size_t available, bool final) {
            const auto t0 = std::chrono::steady_clock::now();
            scan.advance(available, final);
            searching +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        while (total < d->size) {
            const std::size_t wanted = std::min(kVerifierPiece, d->size - total);
            in.read(reinterpret_cast<char*>(buffer.get() + total), std::streamsize(wanted));
            total += std::size_t(in.gcount());
            if (std::size_t(in.gcount()) < wanted) break;
            std::size_t end = total;
            if (search) {
                if (total - scan.position() <= 2 * kVerifierPiece) timed_advance(total, false);
                end = scan.found_hex_string() ? hashed : scan.position();
            }
            EVP_DigestUpdate(ctx.get(), buffer.get() + hashed, end - hashed);
            hashed = end;
        }
        if (search) {
            timed_advance(total, true);
            if (!scan.byte_range() || !scan.chosen() || !scan.encrypted()) {
                state.SkipWithError("the search missed the signature");
                return;
            }
        }
        EVP_DigestUpdate(ctx.get(), buffer.get() + hashed, total - hashed);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx.get(), md, &length);
        benchmark::DoNotOptimize(md);
    }
    if (search && state.iterations() != 0) {
        state.counters["searching_ms"] = searching * 1e3 / double(state.iterations());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

bool genuine(const VerificationResult& r)
{
    return r.error.empty() && r.content_intact == true &&
           r.signature_cryptographically_valid == true && r.certificate_matches_producer == true &&
           r.is_encrypted == true;
}

void BM_verify(benchmark::State& state, const Document* d)
{
    warm(*d);
    const ProcessCpu cpu;
    for (auto _ : state) {
        const VerificationResult r = verify_signature_without_password(d->path, certificate());
        if (!genuine(r)) {
            state.SkipWithError(("not verified as genuine: " + r.error).c_str());
            return;
        }
    }
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

void BM_sha256_file(benchmark::State& state, const Document* d)
{
    warm(*d);
    const QString path = QString::fromStdString(d->path.string());
    const ProcessCpu cpu;
    for (auto _ : state) {
        if (sha256_file(path).size() != 64) {
            state.SkipWithError("sha256_file failed");
            return;
        }
    }
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

// One whole analysis, as the window starts it: Worker::run on the calling thread, whose
// verifier reads large files on a second thread and hashes the whole file on the way.
void BM_worker_run(benchmark::State& state, const Document* d)
{
    warm(*d);
    const QString path = QString::fromStdString(d->path.string());
    Worker worker;
    std::optional<AnalysisResult> result;
    QString failure;
    QObject::connect(&worker, &Worker::done, [&](const AnalysisResult& r) { result = r; });
    QObject::connect(&worker, &Worker::error, [&](const QString& m) { failure = m; });
    const ProcessCpu cpu;
    for (auto _ : state) {
        result.reset();
        worker.run(path);
        if (!result || !genuine(result->verification) || result->sha256.size() != 64 ||
            result->size != qint64(d->size)) {
            state.SkipWithError(("analysis failed: " + failure.toStdString()).c_str());
            return;
        }
    }
    cpu.report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->size));
}

// ---- figure and limit in turns ----

// A figure and its limit measured in turns, one right after the other in every iteration
// and in alternating order, so that a slow or fast stretch of the machine (on a shared
// machine the same SHA-256 pass can take 4 ms now and 7 ms a second later) weighs on both
// alike. Reports the time of each per iteration as counters "figure_ms" and "limit_ms".
template <class Limit, class Figure>
void in_turns(benchmark::State& state, Limit limit, Figure figure)
{
    using Clock = std::chrono::steady_clock;
    double limit_seconds = 0;
    double figure_seconds = 0;
    bool limit_first = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool is_limit = (turn == 0) == limit_first;
            const auto t0 = Clock::now();
            const bool ok = is_limit ? limit() : figure();
            const double took = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!ok) {
                state.SkipWithError(is_limit ? "the limit failed" : "the figure failed");
                return;
            }
            (is_limit ? limit_seconds : figure_seconds) += took;
        }
        limit_first = !limit_first;
    }
    if (state.iterations() == 0) return;
    state.counters["limit_ms"] = limit_seconds * 1e3 / double(state.iterations());
    state.counters["figure_ms"] = figure_seconds * 1e3 / double(state.iterations());
}

// The verifier against reading the file into a new buffer and one SHA-256 pass over its
// signed spans.
void BM_verify_in_turns(benchmark::State& state, const Document* d)
{
    warm(*d);
    const std::vector<std::uint8_t> bytes = load(*d);
    const SignatureLocation where = locate_signature(bytes);
    if (!where.byte_range) {
        state.SkipWithError("no byte range");
        return;
    }
    const ByteRange r = *where.byte_range;
    const auto limit = [&] {
        auto buffer = fresh_buffer(d->size);
        const std::span<const std::uint8_t> file(buffer.get(),
                                                 read_into(d->path, buffer.get(), d->size));
        if (file.size() != d->size) return false;
        benchmark::DoNotOptimize(
            sha256(file.subspan(r.offset1, r.length1), file.subspan(r.offset2, r.length2)));
        return true;
    };
    const auto figure = [&] {
        return genuine(verify_signature_without_password(d->path, certificate()));
    };
    in_turns(state, limit, figure);
}

// A whole analysis against one SHA-256 pass over the file already in memory.
void BM_worker_run_in_turns(benchmark::State& state, const Document* d)
{
    warm(*d);
    const std::vector<std::uint8_t> bytes = load(*d);
    const QString path = QString::fromStdString(d->path.string());
    Worker worker;
    std::optional<AnalysisResult> result;
    QObject::connect(&worker, &Worker::done, [&](const AnalysisResult& r) { result = r; });
    const auto limit = [&] {
        benchmark::DoNotOptimize(sha256(bytes));
        return true;
    };
    const auto figure = [&] {
        result.reset();
        worker.run(path);
        return result && genuine(result->verification) && result->sha256.size() == 64;
    };
    in_turns(state, limit, figure);
}

// ---- peak memory ----

// The largest resident set of a child that runs `work` (or nothing), in bytes.
long child_peak(bool verify, const Document& d)
{
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int code = 0;
        if (verify) {
            code = genuine(verify_signature_without_password(d.path, certificate())) ? 0 : 3;
        }
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the measuring child failed");
    }
    return usage.ru_maxrss * 1024L;  // KiB on Linux
}

// Peak memory of one verification: the child that verifies, less an idle child of the same
// parent (whose inherited pages count in both).
long verification_peak(const Document& d)
{
    warm(d);
    long idle = 0;
    long busy = 0;
    for (int i = 0; i < 3; ++i) {
        idle = std::max(idle, child_peak(false, d));
        busy = std::max(busy, child_peak(true, d));
    }
    return busy - idle;
}

// ---- the table ----

// Keeps the time per iteration of every run (the median when repetitions are asked for),
// and shows the runs as the console reporter does.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                errors_[run.run_name.function_name] = run.error_message;
                continue;
            }
            const std::string& name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const auto cpu = run.counters.find("cpu_all_threads_ms");
            const auto searching = run.counters.find("searching_ms");
            for (const char* counter : {"figure_ms", "limit_ms"}) {
                const auto c = run.counters.find(counter);
                if (c == run.counters.end()) continue;
                if (run.run_type != Run::RT_Aggregate) {
                    counter_samples_[counter][name].push_back(c->second.value / 1e3);
                } else if (run.aggregate_name == "median") {
                    counter_median_[counter][name] = c->second.value / 1e3;
                }
            }
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                median_[name] = seconds;
                if (cpu != run.counters.end()) cpu_median_[name] = cpu->second.value / 1e3;
                if (searching != run.counters.end()) {
                    searching_median_[name] = searching->second.value / 1e3;
                }
            } else {
                samples_[name].push_back(seconds);
                if (cpu != run.counters.end())
                    cpu_samples_[name].push_back(cpu->second.value / 1e3);
                if (searching != run.counters.end()) {
                    searching_samples_[name].push_back(searching->second.value / 1e3);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Wall-clock seconds per iteration.
    std::optional<double> seconds(const std::string& name) const
    {
        return pick(median_, samples_, name);
    }
    // Seconds per iteration spent inside the searches.
    std::optional<double> searching_seconds(const std::string& name) const
    {
        return pick(searching_median_, searching_samples_, name);
    }
    // Processor seconds per iteration, all threads together.
    std::optional<double> cpu_seconds(const std::string& name) const
    {
        return pick(cpu_median_, cpu_samples_, name);
    }

    // A counter in seconds ("figure_ms", "limit_ms").
    std::optional<double> counter_seconds(const std::string& counter, const std::string& name) const
    {
        const auto m = counter_median_.find(counter);
        const auto s = counter_samples_.find(counter);
        return pick(m == counter_median_.end() ? Medians{} : m->second,
                    s == counter_samples_.end() ? Samples{} : s->second, name);
    }

    const std::map<std::string, std::string>& errors() const { return errors_; }

private:
    using Medians = std::map<std::string, double>;
    using Samples = std::map<std::string, std::vector<double>>;

    static std::optional<double> pick(const Medians& medians, const Samples& samples,
                                      const std::string& name)
    {
        if (const auto m = medians.find(name); m != medians.end()) return m->second;
        const auto s = samples.find(name);
        if (s == samples.end() || s->second.empty()) return std::nullopt;
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    Medians median_;
    Samples samples_;
    Medians cpu_median_;
    Samples cpu_samples_;
    Medians searching_median_;
    Samples searching_samples_;
    std::map<std::string, Medians> counter_median_;
    std::map<std::string, Samples> counter_samples_;
    std::map<std::string, std::string> errors_;
};

std::string ms(std::optional<double> s)
{
    if (!s) return "-";
    char text[32];
    // Below 10 ms a tenth of a millisecond is too coarse to tell a miss.
    std::snprintf(text, sizeof text, *s < 0.01 ? "%.2f ms" : "%.1f ms", *s * 1e3);
    return text;
}

// One row: the figure, its limit, their ratio, the target ratio and whether it is met; for
// a miss, how far the figure lies above target × limit (a fixed cost shows there as the
// same few milliseconds at every size).
void row(const std::string& size, const char* what, std::optional<double> measured,
         std::optional<double> limit, std::optional<double> target, bool strictly_below)
{
    std::optional<double> ratio;
    if (measured && limit && *limit > 0) ratio = *measured / *limit;
    char r[16] = "-";
    if (ratio) std::snprintf(r, sizeof r, "%.3f", *ratio);
    char t[24] = "(no target)";
    if (target) std::snprintf(t, sizeof t, "%s %.2f", strictly_below ? "<" : "<=", *target);
    std::string verdict = "-";
    if (ratio && target) {
        const bool met = strictly_below ? *ratio < *target : *ratio <= *target;
        verdict = met ? "met" : "MISSED by " + ms(*measured - *target * *limit);
    }
    std::printf("%-8s %-32s %11s %11s %7s  %-12s %s\n", size.c_str(), what, ms(measured).c_str(),
                ms(limit).c_str(), r, t, verdict.c_str());
}

void print_table(const Collector& c, const std::map<std::string, long>& peaks)
{
    std::printf("\n%-8s %-32s %11s %11s %7s  %-12s %s\n", "size", "figure / limit", "measured",
                "limit", "ratio", "target", "");
    for (const Document& d : g_documents) {
        const std::string& l = d.label;
        const auto read = c.seconds("read/" + l);
        const auto sha = c.seconds("sha256_memory/" + l);
        const auto spans = c.seconds("sha256_spans/" + l);
        std::optional<double> read_spans;
        if (read && spans) read_spans = *read + *spans;
        std::printf("%-8s %zu bytes: read %s, SHA-256 in memory %s, over the signed spans %s\n",
                    l.c_str(), d.size, ms(read).c_str(), ms(sha).c_str(), ms(spans).c_str());
        // The targets are judged on the figure and its limit measured in turns; measured in
        // separate runs they are shown as well, and move with the machine's noise.
        row(l, "verifier / (read + SHA spans)",
            c.counter_seconds("figure_ms", "verify_in_turns/" + l),
            c.counter_seconds("limit_ms", "verify_in_turns/" + l), 1.15, false);
        row(l, "  the same, measured apart", c.seconds("verify/" + l), read_spans, std::nullopt,
            false);
        row(l, "three searches / SHA file", c.searching_seconds("pass_searching/" + l), sha, 0.10,
            true);
        // The same cost told apart the other way: the pass with the searches less the pass
        // without. Their first look at freshly read bytes is then no longer counted against
        // them, as the hashing that follows would otherwise pay it.
        const auto with = c.seconds("pass_searching/" + l);
        const auto without = c.seconds("pass_plain/" + l);
        if (with && without && sha && *sha > 0) {
            std::printf(
                "%-8s   searches as the difference of two passes: %s - %s = %s, "
                "%.3f x SHA\n",
                l.c_str(), ms(with).c_str(), ms(without).c_str(), ms(*with - *without).c_str(),
                (*with - *without) / *sha);
        }
        row(l, "sha256_file / SHA file", c.seconds("sha256_file/" + l), sha, std::nullopt, false);
        row(l, "Worker::run / SHA file", c.counter_seconds("figure_ms", "worker_run_in_turns/" + l),
            c.counter_seconds("limit_ms", "worker_run_in_turns/" + l), 1.2, false);
        row(l, "  the same, measured apart", c.seconds("worker_run/" + l), sha, std::nullopt,
            false);
        // On two cores an analysis cannot take less than half the processor time of all its
        // threads, however its work is spread.
        const auto work = c.cpu_seconds("worker_run/" + l);
        const auto sha_work = c.cpu_seconds("sha256_memory/" + l);
        if (work && sha_work && *sha_work > 0) {
            std::printf(
                "%-8s   analysis work, all threads: %s = %.2f x SHA's %s; half of it "
                "%.2f x\n",
                l.c_str(), ms(*work).c_str(), *work / *sha_work, ms(*sha_work).c_str(),
                *work / *sha_work / 2);
        }
        if (const auto p = peaks.find(l); p != peaks.end()) {
            const double mib = double(1 << 20);
            const double excess = double(p->second - long(d.size)) / mib;
            char measured[24];
            char size[24];
            char ratio[16];
            std::snprintf(measured, sizeof measured, "%.1f MiB", double(p->second) / mib);
            std::snprintf(size, sizeof size, "%.1f MiB", double(d.size) / mib);
            std::snprintf(ratio, sizeof ratio, "%.3f", double(p->second) / double(d.size));
            std::printf("%-8s %-32s %11s %11s %7s  %-12s %s (size + %.1f MiB)\n", l.c_str(),
                        "peak memory / file size", measured, size, ratio, "<= size+16M",
                        excess <= 16.0 ? "met" : "MISSED", excess);
        }
    }
    for (const auto& [name, message] : c.errors()) {
        std::printf("error in %s: %s\n", name.c_str(), message.c_str());
    }
}

void find_documents()
{
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.rfind("bench-", 0) != 0 ||
            entry.path().extension() != ".pdf") {
            continue;
        }
        Document d;
        d.path = entry.path();
        d.size = std::size_t(entry.file_size());
        d.label = entry.path().stem().string().substr(6);
        g_documents.push_back(d);
    }
    std::sort(g_documents.begin(), g_documents.end(),
              [](const Document& a, const Document& b) { return a.size < b.size; });
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--documents=", 0) == 0) {
            g_folder = arg.substr(12);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (g_folder.empty()) {
        std::fprintf(stderr, "usage: %s --documents=FOLDER [benchmark flags]\n", argv[0]);
        return 2;
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    try {
        find_documents();
        if (g_documents.empty()) throw std::runtime_error("no bench-*.pdf in " + g_folder.string());
        set_base_path(QString::fromStdString(g_folder.string()));

        std::map<std::string, long> peaks;
        for (const Document& d : g_documents) peaks[d.label] = verification_peak(d);

        for (const Document& d : g_documents) {
            const Document* p = &d;
            const auto add = [&](const std::string& name, auto fn) {
                return benchmark::RegisterBenchmark((name + "/" + d.label).c_str(), fn, p)
                    ->Unit(benchmark::kMillisecond);
            };
            // Wall-clock time throughout: the verifier reads large files on a second thread.
            add("read", BM_read)->UseRealTime();
            add("sha256_memory", BM_sha256_memory)->UseRealTime();
            add("sha256_spans", BM_sha256_spans)->UseRealTime();
            add("pass_searching", [](benchmark::State& st, const Document* doc) {
                BM_pass(st, doc, true);
            })->UseRealTime();
            add("pass_plain", [](benchmark::State& st, const Document* doc) {
                BM_pass(st, doc, false);
            })->UseRealTime();
            add("verify", BM_verify)->UseRealTime();
            add("sha256_file", BM_sha256_file)->UseRealTime();
            add("worker_run", BM_worker_run)->UseRealTime();
            add("verify_in_turns", BM_verify_in_turns)->UseRealTime();
            add("worker_run_in_turns", BM_worker_run_in_turns)->UseRealTime();
        }
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        print_table(collector, peaks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
