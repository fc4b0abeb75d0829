#include "StrellAgent.h"

#include <Poco/Exception.h>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <iostream>
#include <unistd.h>

namespace {

// An exception that ends the program says what it was and where it came
// from: a bare "terminate called" tells nothing about a rare failure.
[[noreturn]] void OnTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const Poco::Exception& e) {
            std::cerr << "strell-agent: uncaught " << e.displayText() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "strell-agent: uncaught " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "strell-agent: uncaught exception" << std::endl;
        }
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    std::set_terminate(&OnTerminate);
    return strelltool::RunStrellAgent(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
