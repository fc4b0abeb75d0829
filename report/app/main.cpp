#include "ReportMain.h"

int main(int argc, char** argv)
{
    return qzreport::RunReport(argc, argv);
}
