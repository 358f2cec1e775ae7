// The tests' pictures for the page: each drawn once, in processes of their
// own beside the grading (the solver's reading and splitting keep the grid
// in one global, so a drawing is a process, not a thread), and kept in the
// page's folder under a hash of the input, so that a test set drawn before
// is not drawn again. grade forks one drawing process, which forks the
// others (each ends with its parent) and says each test on one pipe.
#include "grade.h"
#include "io.h"

#include "citire.h"
#include "grid.h"
#include "sha256.h"
#include "show.h"
#include "shown.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The thumbnail's side: about this many pixels, whatever the test's side.
constexpr int small_px = 240;
// Outlines are drawn on a thumbnail only where a cell has this many pixels.
constexpr int small_outlined_scale = 3;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Writes `path` by `write` into a file of its own that is renamed once
// whole, so that a drawing cut short leaves no picture that a later run
// would take.
bool write_whole(const std::string& path, const std::function<bool(const std::string&)>& write) {
    const std::string part = path + ".part." + std::to_string(getpid());
    if (write(part) && rename(part.c_str(), path.c_str()) == 0)
        return true;
    unlink(part.c_str());
    return false;
}

// Writes the image part of `scene` (no legend when `image_only`) to `path`.
bool draw(const std::string& path, const show_scene& scene, bool image_only,
          const std::string& title, int32_t bits) {
    const int width = image_only ? scene.at.image_px : scene.at.width;
    const int height = image_only ? scene.at.image_px : scene.at.height;
    std::vector<unsigned char> line(static_cast<std::size_t>(scene.at.width) * 3);
    const auto row = [&](int r, unsigned char* out) {
        if (r == 0)
            show_row(scene, r, line.data());
        else
            show_row_after(scene, r, line.data());
        std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(width) * 3, out);
    };
    return write_whole(path, [&](const std::string& part) {
        std::string err;
        return write_png_rows(part.c_str(), width, height, row, title, scene.at.l, bits, &err,
                              png_speed::fast);
    });
}

// One test's pictures, as a line for the parent: "index hash side bits
// blocks"; a test with no side to draw has hash "-". `svg` holds the full
// picture while it is written.
std::string draw_test(const std::string& page_dir, const std::string& input, std::size_t index,
                      std::string& svg) {
    const std::string bytes = file_bytes(input, std::size_t{1} << 26);
    citire_din(input.c_str());
    if (l < 1 || l > latura_max)
        return std::to_string(index) + " - 0 0 0\n";
    const std::string hash = sha256_of(bytes).substr(0, 32);
    std::vector<show_block> blocks;
    const int32_t bits = show_blocks(1, 1, static_cast<int16_t>(l), blocks);
    const std::string full = page_dir + "/" + picture_full(hash);
    const std::string small = page_dir + "/" + picture_small(hash);
    const std::string title = "tesmara.in " + hash;
    // The full picture as vectors (show's pixels when drawn at one pixel a
    // unit), which costs what its cells do, not what its pixels do.
    if (!exists(full)) {
        show_svg(show_scene_for(l, legible_scale(l), blocks, bits, false), title, bits, svg);
        write_whole(full, [&svg](const std::string& part) {
            std::string err;
            return write_file(part, svg, &err);
        });
    }
    if (!exists(small)) {
        const int scale = std::max(1, small_px / l);
        const std::vector<show_block> none;
        draw(small, show_scene_for(l, scale, scale >= small_outlined_scale ? blocks : none, bits),
             true, title, bits);
    }
    return std::to_string(index) + " " + hash + " " + std::to_string(l) + " " +
           std::to_string(bits) + " " + std::to_string(blocks.size()) + "\n";
}

// Ends with this process's parent (false when it has ended already).
bool end_with(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    return getppid() == parent;
}

// Draws tests first, first + step, ... and says each on `out`.
void draw_stripe(const grade_plan& plan, const std::string& page_dir, std::size_t first,
                 std::size_t step, int out) {
    std::string svg;  // one buffer for every full picture
    for (std::size_t k = first; k < plan.tests.size(); k += step) {
        const std::string line = draw_test(
            page_dir, plan.tests_dir + "/" + plan.tests[k].folder + "/tesmara.in", k, svg);
        if (!write_all(out, line))
            _exit(1);
    }
}

// The first drawing process: it starts the other n - 1 (so that grade
// itself forks once, not once a CPU), each drawing every n-th test, draws
// its own and those of any it could not start, and waits for them.
[[noreturn]] void drawing(const grade_plan& plan, const std::string& page_dir, std::size_t n,
                          pid_t grade, int out) {
    // A stop of grade's ends the drawing; grade no longer waits for it.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    if (!end_with(grade))
        _exit(1);
    // Beside the boxes, whose CPU time and wall clock the drawing must not
    // take; the others inherit it.
    if (nice(10) == -1) {
        // drawn at grade's own priority all the same
    }
    const pid_t self = getpid();
    std::vector<pid_t> others;
    std::vector<std::size_t> mine = {0};
    for (std::size_t w = 1; w < n; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!end_with(self))
                _exit(1);
            draw_stripe(plan, page_dir, w, n, out);
            _exit(0);
        }
        if (pid > 0)
            others.push_back(pid);
        else
            mine.push_back(w);
    }
    for (const std::size_t w : mine)
        draw_stripe(plan, page_dir, w, n, out);
    for (const pid_t pid : others)
        wait_child(pid);
    _exit(0);
}

bool take_number(std::string_view& s, long& v) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc())
        return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

}  // namespace

std::string picture_full(const std::string& hash) {
    return "pictures/" + hash + ".svg";
}

std::string picture_small(const std::string& hash) {
    return "pictures/" + hash + ".small.png";
}

picture_drawing::~picture_drawing() {
    for (const pid_t pid : workers) {
        kill(pid, SIGKILL);
        wait_child(pid);
    }
}

bool pictures_start(const grade_plan& plan, const std::string& page_dir, picture_drawing& d,
                    std::string* err) {
    const std::string folder = page_dir + "/pictures";
    if ((mkdir(page_dir.c_str(), 0755) != 0 && errno != EEXIST) ||
        (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)) {
        *err = errno_text("cannot make " + folder);
        return false;
    }
    owned_fd write_end;
    if (!make_pipe(d.results, write_end, O_CLOEXEC)) {
        *err = errno_text("cannot make a pipe");
        return false;
    }
    d.page_dir = page_dir;
    d.count = plan.tests.size();
    const std::size_t n =
        std::min(plan.tests.size(), static_cast<std::size_t>(std::max(plan.jobs, 1)));
    std::fflush(nullptr);
    const pid_t grade = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        drawing(plan, page_dir, n, grade, write_end.get());
    if (pid < 0) {
        *err = errno_text("cannot start drawing the pictures");
        return false;
    }
    d.workers.push_back(pid);
    return true;
}

std::vector<test_picture> pictures_finish(picture_drawing& d) {
    std::vector<test_picture> pics(d.count);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = retry_eintr([&] { return read(d.results.get(), buf, sizeof buf); })) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    for (const pid_t pid : d.workers)
        wait_child(pid);
    d.workers.clear();
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = said.find('\n', at);
        if (end == std::string::npos)
            break;
        std::string_view line(said.data() + at, end - at);
        at = end + 1;
        long index = 0, side = 0, bits = 0, blocks = 0;
        if (!take_number(line, index) || index < 0 || static_cast<std::size_t>(index) >= d.count)
            continue;
        const std::size_t space = line.find(' ', 1);
        if (line.size() < 2 || space == std::string_view::npos)
            continue;
        const std::string hash(line.substr(1, space - 1));
        line.remove_prefix(space);
        if (hash == "-" || !take_number(line, side) || !take_number(line, bits) ||
            !take_number(line, blocks))
            continue;
        test_picture& p = pics[static_cast<std::size_t>(index)];
        p.side = static_cast<int>(side);
        p.bits = bits;
        p.blocks = static_cast<std::size_t>(blocks);
        // A picture that could not be drawn is left out; the figures stay.
        if (exists(d.page_dir + "/" + picture_full(hash)))
            p.full = picture_full(hash);
        if (exists(d.page_dir + "/" + picture_small(hash)))
            p.small = picture_small(hash);
    }
    return pics;
}
