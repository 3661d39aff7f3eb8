// freshen-reg's command line and its value data: the arguments (UTF-16LE, one null unit between two
// arguments) are parsed as the tool parses them; the data of an add is encoded, shown and encoded
// again; and the input's bytes are shown as the stored data of every type.
#include "fuzz_target.h"
#include "platform/settings_store.h"
#include "reg_arguments.h"
#include "reg_data.h"

using namespace freshen;

namespace {

std::vector<std::u16string> Arguments(std::u16string_view units) {
  std::vector<std::u16string> args;
  for (std::size_t start = 0; start <= units.size();) {
    const std::size_t end = std::min(units.find(u'\0', start), units.size());
    args.emplace_back(units.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// What query shows of data that add stored is what add turns into the same data again.
void CheckRoundTrip(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  const std::u16string shown = reg::DisplayData(type, data);
  if (type == platform::kRegSz || type == platform::kRegExpandSz) {
    std::vector<std::uint8_t> again;
    std::u16string error;
    fuzz::Require(reg::EncodeData(type, shown, u"", again, error), "shown text can be added");
    fuzz::Require(reg::DisplayData(type, again) == shown, "shown text shows the same again");
  } else if (type == platform::kRegDword || type == platform::kRegQword || type == platform::kRegBinary) {
    std::vector<std::uint8_t> again;
    std::u16string error;
    fuzz::Require(reg::EncodeData(type, shown, u"", again, error) && again == data,
                  "shown data adds back to the same bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string units = fuzz::Units({data, size});
  reg::RegCommand command;
  std::u16string error;
  if (reg::ParseRegArguments(Arguments(units), command, error) && command.operation == reg::RegOperation::Add) {
    std::uint32_t type = platform::kRegSz;
    if (!command.type || reg::ParseTypeName(*command.type, type)) {
      std::vector<std::uint8_t> stored;
      if (reg::EncodeData(type, command.data.value_or(u""), command.separator.value_or(u""), stored, error))
        CheckRoundTrip(type, stored);
    }
  }
  for (std::uint32_t type = 0; type <= 12; ++type) reg::DisplayData(type, {data, size});
  return 0;
}
