#pragma once
// Short readable names for the cases of parameterised tests: what the case prints (its PrintTo)
// cut to letters, digits and single underscores, at most 40 characters, then its index so that
// the names stay unique. CTest shows these names as they are.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        const std::string shown = ::testing::PrintToString(info.param);
        std::string name;
        for (char c : shown) {
            if (name.size() >= 40) break;
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_') name.pop_back();
        return (name.empty() ? std::string("case") : name) + "_" + std::to_string(info.index);
    }
};
