/*
 * Makes small PDF files with the qpdf library, reads page sizes back, and runs external programs
 * for the PDF tests. Pages are identified by their width: page i is made firstWidth + i points
 * wide, which PageWidths or PageSize can read after pages have been moved. EncryptPdf and
 * QpdfCheckPasses go through Run, so they need the qpdf command on the PATH and count any non-zero
 * status as failure. Errors of the qpdf library reach the caller as exceptions instead.
 */
#include "libPicture/tests/PdfTestTools.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace PdfTestTools
{
void MakeNumberedPdf(const std::string& path, int pages, int firstWidth)
{
    QPDF pdf;
    pdf.emptyPDF();
    for (int i = 0; i < pages; ++i)
    {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(firstWidth + i) + " 300] /Resources << >> >>"));
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, "0 0 m 10 10 l S\n");
        page.replaceKey("/Contents", contents);
        // False appends the page after the existing ones, which keeps page index i paired with
        // width firstWidth + i.
        pdf.addPage(page, false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

void MakeBulkyPdf(const std::string& path, int pages, int firstWidth, size_t bytesPerPage)
{
    QPDF pdf;
    pdf.emptyPDF();
    // Comment lines of pseudo-random hexadecimal digits: nothing a flate
    // stream could shrink much, and nothing a reader draws.
    unsigned state = 12345;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < pages; ++i)
    {
        std::string content = "0 0 m 10 10 l S\n";
        // Whole lines of 80 bytes are added, so the stream can pass the target by up to 79 bytes:
        // for 100 it grows 16, 96, 176.
        while (content.size() < bytesPerPage)
        {
            content += '%';
            for (int c = 0; c < 78; ++c)
            {
                // A linear congruential generator with a fixed seed gives the same file on each
                // run. The digit comes from bits 16 to 19, because the lowest bits of such a
                // generator repeat after a few steps.
                state = state * 1103515245u + 12345u;
                content += digits[(state >> 16) & 15];
            }
            content += '\n';
        }
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(firstWidth + i) + " 300] /Resources << >> >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        pdf.addPage(page, false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// Takes the box's right edge as the width, which holds while the left edge is 0, as in the files
// made here. PageSize subtracts the edges and also accepts fractional numbers.
std::vector<int> PageWidths(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<int> widths;
    for (QPDFObjectHandle page : pdf.getAllPages())
        widths.push_back(page.getKey("/MediaBox").getArrayItem(2).getIntValueAsInt());
    return widths;
}

void PageSize(const std::string& path, int index, double& width, double& height)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFObjectHandle page = pdf.getAllPages().at(index);
    QPDFObjectHandle box = page.getKey("/MediaBox");
    width = box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue();
    height = box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue();
}

// Needs at least the program name in argv. Standard output and standard error share one pipe, so
// output receives both mixed. A result of -1 means that no pipe could be made or that the program
// did not exit normally.
int Run(const std::vector<std::string>& argv, std::string* output)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0)
    {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit skips the exit handlers and buffered output copied
        // from the test process; 127 is the shell's status for a command not found.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting: a child that filled the pipe would block and never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EncryptPdf(const std::string& source, const std::string& target, const std::string& userPassword,
                const std::string& ownerPassword)
{
    return Run({"qpdf", "--encrypt", userPassword, ownerPassword, "256", "--", source, target}) == 0;
}

bool QpdfCheckPasses(const std::string& path)
{
    return Run({"qpdf", "--check", path}) == 0;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string MakeFolder(const std::string& name)
{
    const char* home = std::getenv("HOME");
    std::string folder = std::string(home ? home : "/tmp") + "/" + name;
    mkdir(folder.c_str(), 0755);
    return folder;
}
}
