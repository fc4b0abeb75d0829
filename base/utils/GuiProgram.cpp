#include "utils/GuiProgram.h"

#include <QCoreApplication>

void PrepareGuiProgram()
{
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
}
