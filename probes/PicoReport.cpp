/*
 * Turns command words and the benchmark's text report into plain structs, and those structs into
 * JSON or text lines. Nothing is kept between calls. In a CpuResult an empty model or a number
 * below 1 means "not found", and both output forms leave that entry out, while disk results are
 * written whole. ParseCpuReport does not touch the ran flag: the caller sets it, and JsonObject
 * drops the processor part without it.
 */
#include "PicoReport.h"

namespace picospeed {

Options ParseOptions(const QStringList& args)
{
    Options options;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--version")) {
            options.version = true;
            // Words before this one stay in effect and later ones are not looked at. Unknown words
            // are passed over without an error.
            break;
        }
        if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--cpu")) {
            options.cpu = true;
        } else if (arg == QLatin1String("--disk")) {
            options.disk = true;
        }
    }
    if (!options.cpu && !options.disk) {
        options.cpu = options.disk = true;
    }
    return options;
}

void ParseCpuReport(const QByteArray& report, CpuResult* result)
{
    // The three searches below are independent, so one line can fill more than one field.
    for (QByteArray line : report.split('\n')) {
        // 1023 bytes is also the most that RunCpu's 1024-byte read buffer delivers at a time.
        line = line.left(1023);
        // The test for an empty model makes the first match win, so the caller has to pass a fresh
        // result.
        if ((line.contains("Intel") || line.contains("AMD") || line.contains("Xeon")) &&
            result->model.isEmpty() && !line.contains("Family")) {
            int start = 0;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
                ++start;
            }
            int end = line.size();
            while (end > start && (line[end - 1] == '\n' || line[end - 1] == '\r' || line[end - 1] == ' ')) {
                --end;
            }
            result->model = QString::fromUtf8(line.mid(start, end - start));
        }
        const int ram = line.indexOf("RAM size:");
        if (ram >= 0) {
            // 9 is the length of "RAM size:". "RAM size:  7812 MB" gives 7812, no digits give 0,
            // and a later such line replaces the value.
            int i = ram + 9;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
                ++i;
            }
            long long value = 0;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 1000000000; ++i) {
                value = value * 10 + (line[i] - '0');
            }
            result->memoryMb = static_cast<int>(value);
        }
        if (line.contains("Tot:")) {
            int end = line.size();
            while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r' || line[end - 1] == ' ')) {
                --end;
            }
            // Walks back from the end over the digits: "Tot: 2451 | 18320" gives 18320. A line
            // ending in anything else leaves an empty range, which fails to convert and sets the
            // score to 0.
            int start = end;
            while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') {
                --start;
            }
            bool ok = false;
            const int value = line.mid(start, end - start).toInt(&ok);
            result->score = ok ? value : 0; // digits past the int range read as 0
        }
    }
}

QByteArray JsonString(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        // Unsigned, because the bytes of non-ASCII UTF-8 characters could otherwise be negative
        // and fall under the control character test; they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

namespace {

// Member lines of one object at an indentation, commas between.
QByteArray Members(const QList<QByteArray>& members, const QByteArray& indent)
{
    QByteArray out;
    for (int i = 0; i < members.size(); ++i) {
        out += indent + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    }
    return out;
}

} // namespace

QByteArray JsonObject(const CpuResult* cpu, const DiskResult* disk)
{
    QList<QByteArray> outer;
    // A null pointer means the test was not asked for, a false flag that it failed; both leave the
    // member out. With neither part the result is just the two braces.
    if (cpu != nullptr && cpu->ran) {
        QList<QByteArray> inner;
        if (!cpu->model.isEmpty()) {
            inner << "\"model\": " + JsonString(cpu->model);
        }
        if (cpu->memoryMb >= 1) {
            inner << "\"memSize\": " + QByteArray::number(cpu->memoryMb);
        }
        if (cpu->score >= 1) {
            inner << "\"score\": " + QByteArray::number(cpu->score);
        }
        // The closing brace brings its own two spaces, since Members indents only the first line
        // of each member.
        outer << "\"cpu\": {\n" + Members(inner, "    ") + "  }";
    }
    if (disk != nullptr && disk->ok) {
        const QList<QByteArray> inner{"\"model\": " + JsonString(disk->model),
                                      "\"latency\": " + QByteArray::number(disk->latencyUs),
                                      "\"score\": " + QByteArray::number(disk->score)};
        outer << "\"disk\": {\n" + Members(inner, "    ") + "  }";
    }
    return "{\n" + Members(outer, "  ") + "}\n";
}

QByteArray CpuText(const CpuResult& cpu)
{
    QByteArray out;
    if (!cpu.model.isEmpty()) {
        out += "CPU Model: " + cpu.model.toUtf8() + "\n";
    }
    if (cpu.memoryMb >= 1) {
        out += "MEM Size: " + QByteArray::number(cpu.memoryMb) + " MB\n";
    }
    if (cpu.score >= 1) {
        out += "CPU Score: " + QByteArray::number(cpu.score) + "\n";
    }
    return out;
}

// Does not look at ok, so the caller must check it first.
QByteArray DiskText(const DiskResult& disk)
{
    return "Disk Model: " + disk.model.toUtf8() + "\nDisk Latency: " + QByteArray::number(disk.latencyUs) +
           "\nDisk Score: " + QByteArray::number(disk.score) + "\n";
}

} // namespace picospeed
