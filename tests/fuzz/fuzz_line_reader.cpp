// Fuzz target: the text-file line reader on any bytes through a reader with short reads,
// a failure and refused seeks. Skipping n lines at once, n single skips and the line rules
// of fuzz_support agree on the text, the position and the end after every operation, on
// every instruction-set path of the line counting.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_scan.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "text/text_encoding.h"
#include "text/textfile.h"

namespace {

using namespace platform;
using namespace text;

// Every opening gets a fresh reader over the same bytes with the same faults.
class FaultyDevice : public testing_platform::TestDevice {
public:
    std::string bytes;
    fuzz::Faults faults;
    std::unique_ptr<Reader> open_file(const std::string&, int& error) override {
        error = 0;
        return std::make_unique<fuzz::FaultReader>(bytes, faults);
    }
};

// The file: bytes from the input, sometimes with a long run of a repeated unit inside, so
// that lines cross the reader's block and the counting's groups in every way.
std::string draw_file(fuzz::Choices& in) {
    std::string head = in.take(in.range(0, 300));
    const uint8_t how = in.byte();
    std::string run;
    if (how & 1) {
        std::string unit = in.take(in.range(1, 8));
        if (unit.empty()) unit = "\n";
        const size_t len = (how & 2) ? 128 * 1024 - 40 + in.range(0, 80) : in.range(0, 2000);
        while (run.size() < len) run += unit;
        run.resize(len);
    }
    return head + run + in.take(in.range(0, 300));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    FaultyDevice dev;
    dev.bytes = draw_file(in);
    dev.faults = fuzz::draw_faults(in, dev.bytes.size());
    const std::string r = fuzz::readable(dev.bytes, dev.faults.fail_at);
    const bool failing = dev.faults.fail_at == r.size();
    const std::string script = in.rest();
    // A UTF-8 file's lines are its cells, and its byte-order mark is passed over whenever
    // the file is read from its start.
    const fuzz::FileReading reading =
        fuzz::reading_of(dev.bytes.substr(0, std::min<uint64_t>(text::kDetectionBlock, dev.faults.fail_at)),
                         fuzz::block_is_file(dev.bytes, dev.faults.fail_at, text::kDetectionBlock));
    const bool utf8 = reading == fuzz::FileReading::kUtf8;
    const size_t first = utf8 && r.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    auto cells = [&](const std::string& line, int cap) {
        if (reading == fuzz::FileReading::kUnixText) return fuzz::tabs_expanded(line, static_cast<size_t>(cap));
        if (!utf8) return line.substr(0, static_cast<size_t>(cap));
        std::string out(static_cast<size_t>(cap), '\0');
        Utf8Line decode;
        decode.start_cells(out.data(), cap, cap);
        decode.feed(line.data(), line.size());
        out.resize(static_cast<size_t>(decode.finish()));
        return out;
    };

    // Every instruction-set way of counting line ends this processor has.
    for (const platform::ByteScanWay& way : platform::byte_scan_ways()) {
        testing_platform::reset_system(dev);
        // a skips lines many at once, b one by one.
        TextFile a{}, b{};
        bind(a, "f");
        bind(b, "f");
        open_for_reading(a);
        open_for_reading(b);
        FUZZ_CHECK(result_code() == 0, "opening failed");
        size_t p = first;         // where the model stands
        bool asked_past = false;  // the model asked for a byte past the readable ones
        std::vector<size_t> told{0};
        std::vector<char> buf_a(256), buf_b(256);
        fuzz::Choices ops(reinterpret_cast<const uint8_t*>(script.data()), script.size());
        std::string where = std::string("counting ") + way.name + ", file " + fuzz::shown(dev.bytes, 60);
        for (int step = 0; step < 200 && ops.left() > 0; ++step) {
            const uint8_t op = ops.byte() % 6;
            const std::string at = where + ", step " + std::to_string(step) + " op " + std::to_string(op);
            if (op == 0) {
                const int cap = ops.byte();
                const int la = read_line(a, buf_a.data(), cap, cap);
                const int lb = read_line(b, buf_b.data(), cap, cap);
                const fuzz::ModelLine m = fuzz::model_line(r, p);
                const std::string want = cells(m.text, cap);
                FUZZ_CHECK(std::string(buf_a.data(), static_cast<size_t>(la)) == want,
                           at + ": read " + fuzz::shown(std::string(buf_a.data(), static_cast<size_t>(la))) +
                               " model " + fuzz::shown(want));
                FUZZ_CHECK(la == lb && std::memcmp(buf_a.data(), buf_b.data(), static_cast<size_t>(la)) == 0, at);
                asked_past |= m.asked_past;
                p = m.next;
            } else if (op == 1) {
                skip_line(a);
                skip_line(b);
                const fuzz::ModelLine m = fuzz::model_line(r, p);
                asked_past |= m.asked_past;
                p = m.next;
            } else if (op == 2) {
                const int64_t n = ops.u16() % (ops.flag() ? 40000 : 600);
                const int64_t got = skip_lines(a, n, way);
                int64_t one_by_one = 0;
                while (one_by_one < n && !at_end(b)) {
                    skip_line(b);
                    ++one_by_one;
                }
                int64_t model = 0;
                while (model < n) {
                    if (p >= r.size()) {
                        asked_past = true;  // the end test reads on
                        break;
                    }
                    const fuzz::ModelLine m = fuzz::model_line(r, p);
                    asked_past |= m.asked_past;
                    p = m.next;
                    ++model;
                }
                FUZZ_CHECK(got == model && one_by_one == model,
                           at + ": skip " + std::to_string(n) + " gave " + std::to_string(got) + ", one by one " +
                               std::to_string(one_by_one) + ", model " + std::to_string(model));
            } else if (op == 3) {
                told.push_back(p);
            } else if (op == 4) {
                const size_t target = ops.flag() ? told[ops.byte() % told.size()] : ops.u16() % (r.size() + 1);
                const bool sa = seek_to(a, target), sb = seek_to(b, target);
                FUZZ_CHECK(sa == sb, at);
                if (sa) p = target == 0 ? first : target;
            } else {
                // Opening again starts over.
                open_for_reading(a);
                open_for_reading(b);
                p = first;
            }
            // The end test first: it reads what the next line needs, the mark passed over.
            const bool end_a = at_end(a), end_b = at_end(b);
            if (p >= r.size()) asked_past = true;
            FUZZ_CHECK(end_a == (p >= r.size()) && end_b == end_a, at + ": at end " + std::to_string(end_a));
            FUZZ_CHECK(tell(a) == p && tell(b) == p, at + ": tell " + std::to_string(tell(a)) + "/" +
                                                         std::to_string(tell(b)) + " model " + std::to_string(p));
        }
        const int result = result_code();
        FUZZ_CHECK(result == (failing && asked_past ? kErrReadFault : 0), where + ": result " + std::to_string(result) +
                                                                              (failing ? ", failing" : "") +
                                                                              (asked_past ? ", read to the end" : ""));
        close(a);
        close(b);
    }
    return 0;
}
