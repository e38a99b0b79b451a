/*
 * Checks the AgentModel catalogue: which models each AgentCLI offers and which it uses by default,
 * how a model becomes a --model option, and how Weight orders models and maps from raw values.
 */
#include "QuillmarshCore/Agents/AgentModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AgentModel, CatalogueChoicesAndStandardPerTool) {
    struct Case {
        AgentCLI cli;
        std::vector<AgentModel> choices;
        std::optional<AgentModel> standard;
    };
    // The gemini case has no choices and no standard model.
    const Case cases[] = {
        {AgentCLI::claude, {AgentModel::haiku, AgentModel::sonnet, AgentModel::opus}, AgentModel::sonnet},
        {AgentCLI::codex, {AgentModel::luna, AgentModel::sol, AgentModel::astra}, AgentModel::sol},
        {AgentCLI::gemini, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentModel::choices(c.cli), c.choices) << c.cli.rawValue();
        EXPECT_EQ(AgentModel::standard(c.cli), c.standard) << c.cli.rawValue();
        // Every model offered for a tool names that same tool as its cli.
        for (const auto& model : c.choices) EXPECT_EQ(model.cli, c.cli) << model.id;
    }
}

TEST(AgentModel, OptionAndWeights) {
    EXPECT_EQ(AgentModel::haiku.option(), "--model haiku");
    EXPECT_EQ(AgentModel::sol.option(), "--model gpt-6.1-sol");
    // An id containing a space is single-quoted for the shell.
    EXPECT_EQ(AgentModel(AgentCLI::claude, "my model", "Mine", AgentModel::Weight::mid).option(), "--model 'my model'");

    std::vector<AgentModel> models{AgentModel::opus, AgentModel::haiku, AgentModel::sonnet};
    // Sorting with weight as the projection gives haiku, then sonnet, then opus.
    std::ranges::sort(models, {}, &AgentModel::weight);
    EXPECT_EQ(models, (std::vector<AgentModel>{AgentModel::haiku, AgentModel::sonnet, AgentModel::opus}));

    // Raw value 2 maps to heavy, while 3 and -1 give nullopt.
    EXPECT_EQ(AgentModel::weightFromRawValue(2), AgentModel::Weight::heavy);
    EXPECT_EQ(AgentModel::weightFromRawValue(3), std::nullopt);
    EXPECT_EQ(AgentModel::weightFromRawValue(-1), std::nullopt);
    auto renamed = AgentModel::opus;
    renamed.name = "Opus 5";
    // Equality compares the display name too, not just the id.
    EXPECT_NE(renamed, AgentModel::opus);
}

}
