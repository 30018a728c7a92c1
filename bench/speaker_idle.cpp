// The ALSA speaker's idle cost: through a file-recording default device, a tone, then idle,
// then a tone; prints the processor time the idle stretch cost, the silence written while
// idle and whether the samples were written at the clock's pace. Usage: speaker_idle DIR
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/alsa_speaker.h"

namespace {

constexpr double kSamplesPerMs = 48.0;

double cpu_ms() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 2) {
        std::fprintf(stderr, "usage: speaker_idle DIR\n");
        return 2;
    }
    const std::string dir = argv[1], raw = dir + "/out.raw", conf = dir + "/asound.conf";
    std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n"
                        << "  file \"" << raw << "\"\n  format \"raw\"\n}\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);

    const auto opened = std::chrono::steady_clock::now();
    auto speaker = platform::open_alsa_speaker();
    std::this_thread::sleep_for(5ms);
    speaker->tone(1000);
    std::this_thread::sleep_for(40ms);
    speaker->tone(0);
    const double before = cpu_ms();
    std::this_thread::sleep_for(150ms);
    const double idle_cpu = cpu_ms() - before;
    speaker->tone(2000);
    std::this_thread::sleep_for(30ms);
    speaker->tone(0);
    speaker->shutdown();
    speaker.reset();
    const double total_ms = ms_since(opened);
    std::this_thread::sleep_for(100ms);  // the thread may still be closing the file

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> x(bytes.size() / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    // The longest run of silence between the two tones.
    size_t first_end = 0, second_start = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0) {
            if (second_start == 0 && first_end > 0 && i > first_end + 1) second_start = i;
            if (second_start == 0) first_end = i;
        }
    const double idle_silence_ms = second_start > first_end ? (second_start - first_end) / kSamplesPerMs : 0;
    std::printf("idle_cpu_ms=%.2f idle_silence_ms=%.1f written_ms=%.1f wall_ms=%.1f\n", idle_cpu, idle_silence_ms,
                x.size() / kSamplesPerMs, total_ms);
    return 0;
}
