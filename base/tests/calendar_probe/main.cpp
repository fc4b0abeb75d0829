// A program of the product's kind whose worker thread formats the
// program's first date, once the application object ("application") or
// a request pool without one ("pool") is up. Prints how many calendar
// parts Qt made on the worker meanwhile: a calendar made there can be met
// half-made by another thread formatting its first date at the same time.
#include "http/NetworkManager.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <thread>

namespace {

thread_local bool t_watch = false;
thread_local int t_made = 0;

} // namespace

// Qt's calendar parts are allocated by functions of the calendar's own
// names; each allocation of the watched thread is looked up by its caller.
void* operator new(std::size_t size)
{
    if (t_watch) {
        t_watch = false;
        Dl_info info{};
        if (::dladdr(__builtin_return_address(0), &info) != 0 && info.dli_sname != nullptr &&
            std::strstr(info.dli_sname, "Calendar") != nullptr) {
            ++t_made;
            std::fprintf(stderr, "made on the worker by %s\n", info.dli_sname);
        }
        t_watch = true;
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char* argv[])
{
    const bool pool = argc > 1 && std::strcmp(argv[1], "pool") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (pool) {
        NetworkManager::GetInstance();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
        // Some use of the base library other than a pool, as every program
        // of the product has: a program that uses none does not load it.
        if (!Tools::IsExist(QCoreApplication::applicationFilePath())) {
            return 1;
        }
    }
    int made = -1;
    std::thread worker([&made] {
        t_watch = true;
        const QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        t_watch = false;
        made = text.isEmpty() ? -1 : t_made;
    });
    worker.join();
    std::printf("%d\n", made);
    return 0;
}
