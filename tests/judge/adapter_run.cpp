#include "adapter_run.h"

adapter_result run_adapter(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const adapter_start& how) {
    run_options o = how;
    o.capture_err = true;
    if (!how.tmpdir.empty())
        o.env.push_back("TMPDIR=" + how.tmpdir);
    return run_with(exe, args, cwd, o);
}
