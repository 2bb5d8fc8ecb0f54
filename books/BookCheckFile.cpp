/*
 * A positions file with check-file extensions and version.
 */
#include "books/BookCheckFile.h"

BookCheckFile::BookCheckFile()
    : BookPositionFile(Kind{"BookCheckFile", ".bcf", ".bci", kVersion, false, true})
{
}
