// The export of a recap file to PDF or DOCX.
#include "cli/RecapExporter.h"

#include <cerrno>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace murmelvane::cli {

void RecapExporter::exportRecap(const std::filesystem::path& markdownPath,
                                const std::filesystem::path& outputPath, RecapExportFormat format) {
  const std::string markdown = platform::AtomicFile::read(markdownPath);
  if (!platform::Text::isValidUtf8(markdown))
    throw Error::fromErrno(EILSEQ, "Could not read " + markdownPath.string() + " as UTF-8 text");
  const std::string title = markdownPath.stem().string();

  const std::filesystem::path folder = outputPath.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Error::fromErrno(error.value(), "Could not create the folder " + folder.string());
  }

  // The renderers replace the output in one step once the new file is complete, so an existing
  // file is not removed beforehand: a failed export keeps it.
  switch (format) {
    case RecapExportFormat::docx:
      exportDOCX(markdown, title, outputPath);
      break;
    case RecapExportFormat::pdf:
      writePDF(pdfAttributedString(normalizedListNumbers(markdownBlocks(markdown))), outputPath);
      break;
  }
}

}  // namespace murmelvane::cli
