#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/list_caps.hpp"
#include "commands/tests/stored_app.hpp"

using namespace quorvel;

namespace {

class RecordCommands : public quorvel::testing::StoredApp {
protected:
  // The answer body of a command that must succeed.
  std::string ok(const std::string& name, const std::string& args = "{}") {
    const auto a = app_->call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.body;
    return a.body;
  }
  // Every stored record row, for checking that a refused call changed nothing.
  std::vector<std::string> all_rows() const {
    std::vector<std::string> rows;
    for (const char* t : {"watchlist", "drawings", "alerts", "layouts", "pine_scripts", "symbol_notes", "positions"})
      for (auto& r : query(std::string("SELECT json_array(*) FROM ") + t)) rows.push_back(std::string(t) + " " + r);
    return rows;
  }
};

const char* kDrawing = R"({"id":"d1","symbol":"600519.SH","layout_id":"default","tool_type":"trend_line",)"
                       R"("points":[{"time":1,"price":2.5}],"style":{"color":"#fff","lineWidth":2,"lineStyle":0},)"
                       R"("locked":false,"visible":true,"created_at":100,"updated_at":100})";

TEST_F(RecordCommands, BadInputAnswersItsExactTextAndLeavesStoredRowsAsTheyWere) {
  ok("upsert_drawing", std::string(R"({"drawing":)") + kDrawing + "}");
  ok("upsert_alert", R"({"alert":{"id":"a1","symbol":"600519.SH","name":"茅台","condition":"price_above",)"
                     R"("threshold":1800,"note":"","enabled":true,"created_at":1}})");
  ok("upsert_position",
     R"({"position":{"symbol":"600519.SH","cost_price":1500,"quantity":100,"note":"","updated_at":1}})");
  ok("upsert_layout", R"({"layout":{"id":"l1","name":"主图","config":{},"updated_at":1}})");
  ok("upsert_pine_script",
     R"({"script":{"id":"p1","name":"s","source":"//","enabled":true,"params":{},"updated_at":1}})");
  ok("save_symbol_note", R"({"note":{"symbol":"600519.SH","content":"c","updated_at":1}})");
  const auto before = all_rows();
  ASSERT_TRUE(app_->state.monitor_wake.try_take());

  const std::string item = R"({"thscode":"A.SZ","ticker":"A","name":"n","exchange":"SZSE","asset_type":"a-share"})";
  const std::string alert_head = R"({"alert":{"id":"a1","symbol":"s","name":"n","condition":"c","threshold":1,)";
  const std::string pos_head =
      R"({"position":{"symbol":"600519.SH","quantity":1,"note":"","updated_at":2,"cost_price":)";
  struct Case {
    std::string command, args, error;
  } cases[] = {
      {"save_watchlist", "{}",
       "invalid args `items` for command `save_watchlist`: command save_watchlist missing required key items"},
      {"save_watchlist", R"({"items":{}})",
       "invalid args `items` for command `save_watchlist`: invalid type: map, expected a sequence"},
      {"save_watchlist", R"({"items":[5]})",
       "invalid args `items` for command `save_watchlist`: invalid type: integer `5`, expected struct WatchlistItem"},
      {"save_watchlist", R"({"items":[{"thscode":"A","ticker":"A","name":"n","exchange":"e"}]})",
       "invalid args `items` for command `save_watchlist`: missing field `asset_type`"},
      {"save_watchlist", R"({"items":[["A","B","C","D"]]})",
       "invalid args `items` for command `save_watchlist`: invalid length 4, expected struct WatchlistItem with 5 elements"},
      {"save_watchlist", R"({"items":[["A","B","C","D","E","F"]]})",
       "invalid args `items` for command `save_watchlist`: invalid length 6, expected fewer elements in array"},
      {"save_watchlist", R"({"items":[{"thscode":"A","ticker":null,"name":"n","exchange":"e","asset_type":"t"}]})",
       "invalid args `items` for command `save_watchlist`: invalid type: null, expected a string"},
      {"save_watchlist", "{\"items\":[" + item + "," + item + "]}", "UNIQUE constraint failed: watchlist.thscode"},

      {"get_drawings", "{}",
       "invalid args `symbol` for command `get_drawings`: command get_drawings missing required key symbol"},
      {"upsert_drawing", R"({"drawing":"x"})",
       "invalid args `drawing` for command `upsert_drawing`: invalid type: string \"x\", expected struct DrawingRecord"},
      {"upsert_drawing",
       R"({"drawing":{"id":"d1","symbol":"s","tool_type":"t","points":[],"style":{},"locked":false,"visible":true,"created_at":1,"updated_at":1}})",
       "invalid args `drawing` for command `upsert_drawing`: missing field `layout_id`"},
      {"upsert_drawing",
       R"({"drawing":{"id":"d1","symbol":"s","layout_id":"default","tool_type":"t","points":[],"style":{},"locked":1,"visible":true,"created_at":1,"updated_at":1}})",
       "invalid args `drawing` for command `upsert_drawing`: invalid type: integer `1`, expected a boolean"},
      {"upsert_drawing",
       R"({"drawing":{"id":"d1","symbol":"s","layout_id":"default","tool_type":"t","points":[],"style":{},"locked":false,"visible":true,"created_at":1.5,"updated_at":1}})",
       "invalid args `drawing` for command `upsert_drawing`: invalid type: floating point `1.5`, expected i64"},
      {"upsert_drawing", R"({"drawing":["d1","s","default","t",[],{},false,true,1]})",
       "invalid args `drawing` for command `upsert_drawing`: invalid length 9, expected struct DrawingRecord with 10 elements"},
      {"replace_drawings", R"({"drawings":[]})",
       "invalid args `symbol` for command `replace_drawings`: command replace_drawings missing required key symbol"},
      {"replace_drawings", R"({"symbol":"600519.SH","drawings":{}})",
       "invalid args `drawings` for command `replace_drawings`: invalid type: map, expected a sequence"},
      {"replace_drawings",
       R"({"symbol":"600519.SH","drawings":[["d2","600519.SH","default","t",[],{},false,true,1,1],{"id":"d3","symbol":"600519.SH","layout_id":"default","tool_type":"t","points":[],"locked":false,"visible":true,"created_at":1,"updated_at":1}]})",
       "invalid args `drawings` for command `replace_drawings`: missing field `style`"},
      {"replace_drawings",
       R"({"symbol":"600519.SH","drawings":[["d2","600519.SH","default","t",[],{},false,true,1,1],["d2","600519.SH","default","t",[],{},false,true,2,2]]})",
       "UNIQUE constraint failed: drawings.id"},
      // d1 is stored under 600519.SH: clearing 300750.SZ does not free its id.
      {"replace_drawings",
       R"({"symbol":"300750.SZ","drawings":[["d1","300750.SZ","default","t",[],{},false,true,1,1]]})",
       "UNIQUE constraint failed: drawings.id"},
      {"delete_drawing", R"({"id":5})",
       "invalid args `id` for command `delete_drawing`: invalid type: integer `5`, expected a string"},
      {"clear_drawings", R"({"symbol":null})",
       "invalid args `symbol` for command `clear_drawings`: invalid type: null, expected a string"},

      {"upsert_alert", R"({"alert":[]})",
       "invalid args `alert` for command `upsert_alert`: invalid length 0, expected struct AlertRecord with 9 elements"},
      {"upsert_alert", R"({"alert":true})",
       "invalid args `alert` for command `upsert_alert`: invalid type: boolean `true`, expected struct AlertRecord"},
      {"upsert_alert", alert_head + R"("enabled":true,"created_at":1}})",
       "invalid args `alert` for command `upsert_alert`: missing field `note`"},
      {"upsert_alert", alert_head + R"("note":"","enabled":1,"created_at":1}})",
       "invalid args `alert` for command `upsert_alert`: invalid type: integer `1`, expected a boolean"},
      {"upsert_alert", alert_head + R"("note":"","enabled":true,"created_at":"12"}})",
       "invalid args `alert` for command `upsert_alert`: invalid type: string \"12\", expected i64"},
      {"upsert_alert", alert_head + R"("note":"","enabled":true,"created_at":9223372036854775808}})",
       "invalid args `alert` for command `upsert_alert`: invalid value: integer `9223372036854775808`, expected i64"},
      {"upsert_alert", alert_head + R"("note":"","enabled":true,"created_at":1,"triggered_at":2.5}})",
       "invalid args `alert` for command `upsert_alert`: invalid type: floating point `2.5`, expected i64"},
      {"upsert_alert",
       R"({"alert":{"id":"a1","symbol":"s","name":"n","condition":"c","threshold":"1","note":"","enabled":true,"created_at":1}})",
       "invalid args `alert` for command `upsert_alert`: invalid type: string \"1\", expected f64"},

      {"upsert_layout", R"({"layout":{"id":"l1","name":"n","updated_at":1}})",
       "invalid args `layout` for command `upsert_layout`: missing field `config`"},
      {"upsert_layout", R"({"layout":{"id":"l1","name":"n","config":{},"updated_at":1.5}})",
       "invalid args `layout` for command `upsert_layout`: invalid type: floating point `1.5`, expected i64"},
      {"upsert_layout", R"({"layout":["l1","n",{},1,2]})",
       "invalid args `layout` for command `upsert_layout`: invalid length 5, expected fewer elements in array"},
      {"delete_layout", "{}",
       "invalid args `id` for command `delete_layout`: command delete_layout missing required key id"},

      {"upsert_pine_script",
       R"({"script":{"id":"p1","name":"s","source":"//","enabled":1,"params":{},"updated_at":1}})",
       "invalid args `script` for command `upsert_pine_script`: invalid type: integer `1`, expected a boolean"},
      {"upsert_pine_script",
       R"({"script":{"id":"p1","name":"s","source":"//","enabled":true,"params":{},"updated_at":1e3}})",
       "invalid args `script` for command `upsert_pine_script`: invalid type: floating point `1000.0`, expected i64"},
      {"upsert_pine_script", R"({"script":{"id":"p1","name":"s","source":"//","enabled":true,"updated_at":1}})",
       "invalid args `script` for command `upsert_pine_script`: missing field `params`"},
      {"upsert_pine_script", R"({"script":["p1","s","//",true,{}]})",
       "invalid args `script` for command `upsert_pine_script`: invalid length 5, expected struct PineScriptRecord with 6 elements"},

      {"save_symbol_note", R"({"note":5})",
       "invalid args `note` for command `save_symbol_note`: invalid type: integer `5`, expected struct SymbolNoteRecord"},
      {"save_symbol_note", R"({"note":["600519.SH","x"]})",
       "invalid args `note` for command `save_symbol_note`: invalid length 2, expected struct SymbolNoteRecord with 3 elements"},
      {"get_symbol_note", R"({"symbol":["600519.SH"]})",
       "invalid args `symbol` for command `get_symbol_note`: invalid type: sequence, expected a string"},

      {"upsert_position", pos_head + "0}}", "持仓成本价必须大于 0"},
      {"upsert_position", pos_head + "-0.0}}", "持仓成本价必须大于 0"},
      {"upsert_position", pos_head + "-1}}", "持仓成本价必须大于 0"},
      {"upsert_position", pos_head + "\"1\"}}",
       "invalid args `position` for command `upsert_position`: invalid type: string \"1\", expected f64"},
      {"upsert_position", R"({"position":{"symbol":"600519.SH","cost_price":1,"quantity":1,"updated_at":2}})",
       "invalid args `position` for command `upsert_position`: missing field `note`"},
      {"upsert_position",
       R"({"position":{"symbol":"600519.SH","cost_price":1,"quantity":1,"note":"","updated_at":-9223372036854775809}})",
       "invalid args `position` for command `upsert_position`: invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {"delete_position", R"({"symbol":1.5})",
       "invalid args `symbol` for command `delete_position`: invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto a = app_->call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args;
    EXPECT_EQ(a.body, c.error) << c.command << " " << c.args;
    EXPECT_EQ(all_rows(), before) << c.command << " " << c.args;
  }
  EXPECT_FALSE(app_->state.monitor_wake.try_take());
}

TEST_F(RecordCommands, AnswersUseDeclarationOrderAndCanonicalJsonValues) {
  // Object form with an extra key, and array form.
  ok("upsert_drawing", std::string(R"({"drawing":)") + kDrawing + R"(,"ignored":1})");
  ok("upsert_drawing",
     R"({"drawing":["d2","600519.SH","default","text_note",null,{"z":{"b":1,"a":[{"y":1,"x":2}]},"é":0,"a":"é\n","B":1},true,false,-5,7],"extra":true})");
  EXPECT_EQ(
      ok("get_drawings", R"({"symbol":"600519.SH"})"),
      R"([{"id":"d2","symbol":"600519.SH","layout_id":"default","tool_type":"text_note","points":null,)"
      R"("style":{"B":1,"a":"é\n","z":{"a":[{"x":2,"y":1}],"b":1},"é":0},"locked":true,"visible":false,"created_at":-5,"updated_at":7},)"
      R"({"id":"d1","symbol":"600519.SH","layout_id":"default","tool_type":"trend_line","points":[{"price":2.5,"time":1}],)"
      R"("style":{"color":"#fff","lineStyle":0,"lineWidth":2},"locked":false,"visible":true,"created_at":100,"updated_at":100}])");
  EXPECT_EQ(query("SELECT style_json FROM drawings WHERE id = 'd1'"),
            std::vector<std::string>{R"({"color":"#fff","lineStyle":0,"lineWidth":2})"});
  EXPECT_EQ(ok("get_drawings", R"({"symbol":"600519.sh"})"), "[]");

  ok("upsert_alert", R"({"alert":{"created_at":5,"enabled":false,"note":"","threshold":10,"condition":"pct_below",)"
                     R"("name":"平安","symbol":"000001.SZ","id":"a1"}})");
  ok("upsert_alert", R"({"alert":["a2","600519.SH","茅台","price_above",1.25,"n",true,1700000000000,9]})");
  EXPECT_EQ(ok("get_alerts"),
            R"([{"id":"a2","symbol":"600519.SH","name":"茅台","condition":"price_above","threshold":1.25,"note":"n",)"
            R"("enabled":true,"triggered_at":1700000000000,"created_at":9},)"
            R"({"id":"a1","symbol":"000001.SZ","name":"平安","condition":"pct_below","threshold":10.0,"note":"",)"
            R"("enabled":false,"triggered_at":null,"created_at":5}])");

  ok("upsert_layout",
     R"({"layout":{"id":"l1","name":"A","config":{"timeframe":"1d","adjust":"forward"},"updated_at":5}})");
  ok("upsert_layout", R"({"layout":["l2","B",[3,{"b":[],"a":{}}],9]})");
  EXPECT_EQ(ok("get_layouts"),
            R"([{"id":"l2","name":"B","config":[3,{"a":{},"b":[]}],"updated_at":9},)"
            R"({"id":"l1","name":"A","config":{"adjust":"forward","timeframe":"1d"},"updated_at":5}])");

  ok("upsert_pine_script",
     R"j({"script":{"id":"p1","name":"RSI","source":"//@version=5\nplot(close)","enabled":false,"params":{"b":2,"a":1},"updated_at":3}})j");
  ok("upsert_pine_script", R"({"script":["P1","rsi","",true,null,4]})");
  EXPECT_EQ(
      ok("get_pine_scripts"),
      R"([{"id":"P1","name":"rsi","source":"","enabled":true,"params":null,"updated_at":4},)"
      R"j({"id":"p1","name":"RSI","source":"//@version=5\nplot(close)","enabled":false,"params":{"a":1,"b":2},"updated_at":3}])j");
  EXPECT_EQ(query("SELECT params_json FROM pine_scripts ORDER BY id"),
            (std::vector<std::string>{"null", R"({"a":1,"b":2})"}));

  EXPECT_EQ(ok("get_symbol_note", R"({"symbol":"600519.SH"})"), "null");
  ok("save_symbol_note", R"({"note":["600519.SH","",8]})");
  EXPECT_EQ(ok("get_symbol_note", R"({"symbol":"600519.SH"})"),
            R"({"symbol":"600519.SH","content":"","updated_at":8})");
  EXPECT_EQ(ok("get_symbol_note", R"({"symbol":"600519.sh"})"), "null");

  ok("upsert_position",
     R"({"position":{"symbol":"A.US","cost_price":10,"quantity":-3,"note":"x","updated_at":1,"extra":[]}})");
  ok("upsert_position", R"({"position":["B.US",0.0001,0,"",2]})");
  EXPECT_EQ(ok("get_positions"), R"([{"symbol":"B.US","cost_price":0.0001,"quantity":0.0,"note":"","updated_at":2},)"
                                 R"({"symbol":"A.US","cost_price":10.0,"quantity":-3.0,"note":"x","updated_at":1}])");

  EXPECT_EQ(
      ok("save_watchlist",
         R"({"items":[["b.us","b","B","NYSE","us"],{"thscode":"B.US","ticker":"B","name":"B","exchange":"NYSE","asset_type":"us","currency":"USD"}]})"),
      R"([{"thscode":"b.us","ticker":"b","name":"B","exchange":"NYSE","asset_type":"us"},)"
      R"({"thscode":"B.US","ticker":"B","name":"B","exchange":"NYSE","asset_type":"us"}])");
  EXPECT_EQ(ok("get_watchlist"),
            ok("save_watchlist", R"({"items":[["b.us","b","B","NYSE","us"],["B.US","B","B","NYSE","us"]]})"));
  EXPECT_EQ(ok("save_watchlist", R"({"items":[]})"), "[]");
}

TEST_F(RecordCommands, UpsertsReplaceInPlaceAndKeepTheCreationTime) {
  ok("upsert_drawing", std::string(R"({"drawing":)") + kDrawing + "}");
  ok("upsert_drawing", R"({"drawing":["d1","300750.SZ","default","ray",[1],{},true,true,999,200]})");
  EXPECT_EQ(ok("get_drawings", R"({"symbol":"600519.SH"})"), "[]");
  EXPECT_EQ(
      ok("get_drawings", R"({"symbol":"300750.SZ"})"),
      R"([{"id":"d1","symbol":"300750.SZ","layout_id":"default","tool_type":"ray","points":[1],"style":{},"locked":true,"visible":true,"created_at":100,"updated_at":200}])");

  ok("upsert_alert", R"({"alert":["a1","s","n","price_above",1,"",true,null,10]})");
  ok("upsert_alert", R"({"alert":["a2","s","n","price_above",1,"",true,null,20]})");
  ok("upsert_alert", R"({"alert":["a1","t","m","price_below",2,"x",false,33,99]})");
  EXPECT_EQ(
      ok("get_alerts"),
      R"([{"id":"a2","symbol":"s","name":"n","condition":"price_above","threshold":1.0,"note":"","enabled":true,"triggered_at":null,"created_at":20},)"
      R"({"id":"a1","symbol":"t","name":"m","condition":"price_below","threshold":2.0,"note":"x","enabled":false,"triggered_at":33,"created_at":10}])");

  ok("upsert_layout", R"({"layout":["l1","A",{},5]})");
  ok("upsert_layout", R"({"layout":["l2","B",{},9]})");
  ok("upsert_layout", R"({"layout":["l1","C",{"k":1},12]})");
  EXPECT_EQ(
      ok("get_layouts"),
      R"([{"id":"l1","name":"C","config":{"k":1},"updated_at":12},{"id":"l2","name":"B","config":{},"updated_at":9}])");

  ok("save_symbol_note", R"({"note":["X","first",1]})");
  ok("save_symbol_note", R"({"note":["X","second",2]})");
  EXPECT_EQ(query("SELECT content FROM symbol_notes"), std::vector<std::string>{"second"});

  ok("upsert_position", R"({"position":["X",1,1,"",1]})");
  ok("upsert_position", R"({"position":["X",2,3,"r",4]})");
  EXPECT_EQ(ok("get_positions"), R"([{"symbol":"X","cost_price":2.0,"quantity":3.0,"note":"r","updated_at":4}])");

  // Deleting what is not there is a success; deleting what is there removes only it.
  for (const auto& [cmd, args] :
       std::vector<std::pair<std::string, std::string>>{{"delete_drawing", R"({"id":"none"})"},
                                                        {"delete_alert", R"({"id":"a2"})"},
                                                        {"delete_layout", R"({"id":"none"})"},
                                                        {"delete_pine_script", R"({"id":"none"})"},
                                                        {"delete_position", R"({"symbol":"x"})"},
                                                        {"clear_drawings", R"({"symbol":"600519.SH"})"}})
    EXPECT_EQ(ok(cmd, args), "null") << cmd;
  EXPECT_EQ(query("SELECT id FROM alerts"), std::vector<std::string>{"a1"});
  EXPECT_EQ(query("SELECT COUNT(*) FROM drawings"), std::vector<std::string>{"1"});
  EXPECT_EQ(query("SELECT COUNT(*) FROM positions"), std::vector<std::string>{"1"});
}

TEST_F(RecordCommands, ReplaceDrawingsSwapsTheSymbolsDrawingsWhole) {
  ok("replace_drawings", R"({"symbol":"600519.SH","drawings":[["k","600519.SH","default","t",[],{},false,true,5,5]]})");
  ok("replace_drawings", R"({"symbol":"300750.SZ","drawings":[["c","300750.SZ","default","t",[],{},false,true,3,3]]})");
  ok("replace_drawings",
     R"({"symbol":"600519.SH","drawings":[["b","600519.SH","default","t",[],{},false,true,2,2],)"
     R"(["a","600519.SH","default","t",[],{},false,true,1,1],["x","300750.SZ","default","t",[],{},false,true,9,9],)"
     R"(["c2","600519.SH","default","t",[],{},false,true,3,3]]})");
  EXPECT_EQ(
      query("SELECT group_concat(id) FROM (SELECT id FROM drawings WHERE symbol = '600519.SH' ORDER BY created_at)"),
      std::vector<std::string>{"a,b,c2"});
  EXPECT_EQ(query("SELECT group_concat(id) FROM (SELECT id FROM drawings WHERE symbol = '300750.SZ' ORDER BY id)"),
            std::vector<std::string>{"c,x"});
  ok("replace_drawings", R"({"symbol":"600519.SH","drawings":[]})");
  EXPECT_EQ(ok("get_drawings", R"({"symbol":"600519.SH"})"), "[]");
}

TEST_F(RecordCommands, UnparsableStoredJsonReadsBackAsEmptyValues) {
  auto drawing = [&](const std::string& id, const std::string& points, const std::string& style) {
    exec("INSERT INTO drawings VALUES ('" + id + "','S','default','t','" + points + "','" + style + "',0,1,1,1)");
  };
  drawing("d1", "not json", "");
  drawing("d2", "null", " {\"b\":1,\"a\":2} ");
  drawing("d3", "[1] [2]", "\"text\"");
  drawing("d4", "[1]x", "{");
  EXPECT_EQ(
      ok("get_drawings", R"({"symbol":"S"})"),
      R"([{"id":"d1","symbol":"S","layout_id":"default","tool_type":"t","points":[],"style":{},"locked":false,"visible":true,"created_at":1,"updated_at":1},)"
      R"({"id":"d2","symbol":"S","layout_id":"default","tool_type":"t","points":null,"style":{"a":2,"b":1},"locked":false,"visible":true,"created_at":1,"updated_at":1},)"
      R"({"id":"d3","symbol":"S","layout_id":"default","tool_type":"t","points":[],"style":"text","locked":false,"visible":true,"created_at":1,"updated_at":1},)"
      R"({"id":"d4","symbol":"S","layout_id":"default","tool_type":"t","points":[],"style":{},"locked":false,"visible":true,"created_at":1,"updated_at":1}])");
  exec("INSERT INTO layouts VALUES ('l1','A','{\"a\":1} x',2), ('l2','B','null',1)");
  EXPECT_EQ(
      ok("get_layouts"),
      R"([{"id":"l1","name":"A","config":{},"updated_at":2},{"id":"l2","name":"B","config":null,"updated_at":1}])");
  exec("INSERT INTO pine_scripts VALUES ('p1','s','',7,'',2), ('p2','s','',0,'42',1)");
  EXPECT_EQ(ok("get_pine_scripts"),
            R"([{"id":"p1","name":"s","source":"","enabled":true,"params":{},"updated_at":2},)"
            R"({"id":"p2","name":"s","source":"","enabled":false,"params":42,"updated_at":1}])");
  // A cell of the wrong storage class fails the whole listing, never a partial list.
  exec("INSERT INTO pine_scripts VALUES ('p3','s','','yes','{}',0)");
  const auto a = app_->call("get_pine_scripts");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.body, "Invalid column type Text at index: 3, name: enabled");
  exec("INSERT INTO positions VALUES ('P','cheap',1,'',1)");
  EXPECT_EQ(app_->call("get_positions").body, "Invalid column type Text at index: 1, name: cost_price");
}

TEST_F(RecordCommands, OnlySavingAnEnabledAlertWakesTheMonitor) {
  auto& wake = app_->state.monitor_wake;
  ok("upsert_alert", R"({"alert":["a1","s","n","price_above",1,"",false,null,1]})");
  EXPECT_FALSE(wake.try_take());
  ok("delete_alert", R"({"id":"a1"})");
  EXPECT_FALSE(wake.try_take());
  ok("upsert_alert", R"({"alert":["a1","s","n","price_above",1,"",true,null,1]})");
  EXPECT_TRUE(wake.try_take());
  EXPECT_FALSE(wake.try_take());
  // A failed write wakes nobody.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON alerts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(app_->call("upsert_alert", R"({"alert":["a9","s","n","price_above",1,"",true,null,1]})").body, "refused");
  EXPECT_FALSE(wake.try_take());
}

}  // namespace

// Lists far past any real use are refused whole, with a text the user can read, and
// nothing is stored; lists at the cap still go in.
TEST_F(RecordCommands, ListsPastTheirCapAreRefused) {
  auto list_of = [](std::size_t n, const std::string& element) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + element;
    return s + "]";
  };
  auto drawing_with_points = [](std::size_t n, const std::string& id) {
    std::string points = "[";
    for (std::size_t i = 0; i < n; ++i) points += std::string(i ? "," : "") + R"({"time":1,"price":2})";
    return R"({"id":")" + id + R"(","symbol":"A.SZ","layout_id":"default","tool_type":"brush","points":)" + points +
           R"(],"style":{},"locked":false,"visible":true,"created_at":1,"updated_at":1})";
  };
  auto item = [](std::size_t i) {
    return R"({"thscode":")" + std::to_string(i) +
           R"(.SZ","ticker":"t","name":"n","exchange":"SZSE","asset_type":"a-share"})";
  };
  std::string items_at_cap = "[", items_past_cap = "[";
  for (std::size_t i = 0; i <= kMaxWatchlistItems; ++i) {
    if (i < kMaxWatchlistItems) items_at_cap += (i ? "," : "") + item(i);
    items_past_cap += (i ? "," : "") + item(i);
  }
  items_at_cap += "]";
  items_past_cap += "]";
  const std::string many_drawings = [&] {
    std::string s = "[";
    for (std::size_t i = 0; i <= kMaxDrawingsPerCall; ++i)
      s += std::string(i ? "," : "") + drawing_with_points(1, "d" + std::to_string(i));
    return s + "]";
  }();
  const auto before = all_rows();
  const auto tools_before = query("SELECT value FROM app_kv WHERE key = 'favorite_tools'");
  const struct {
    std::string command, args, error;
  } refused[] = {
      {"save_favorite_tools", R"({"tools":)" + list_of(kMaxFavoriteTools + 1, R"("trend_line")") + "}",
       "常用绘图工具过多：最多 1000 个，收到 1001 个"},
      {"save_watchlist", R"({"items":)" + items_past_cap + "}", "自选列表过多：最多 50000 个，收到 50001 个"},
      {"replace_drawings", R"({"symbol":"A.SZ","drawings":)" + many_drawings + "}",
       "绘图过多：最多 10000 个，收到 10001 个"},
      {"upsert_drawing", R"({"drawing":)" + drawing_with_points(kMaxDrawingPoints + 1, "big") + "}",
       "绘图的点过多：最多 10000 个，收到 10001 个"},
      {"replace_drawings",
       R"({"symbol":"A.SZ","drawings":[)" + drawing_with_points(kMaxDrawingPoints + 1, "big") + "]}",
       "绘图的点过多：最多 10000 个，收到 10001 个"},
  };
  for (const auto& c : refused) {
    const auto a = app_->call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.body, c.error) << c.command;
  }
  EXPECT_EQ(all_rows(), before);
  EXPECT_EQ(query("SELECT value FROM app_kv WHERE key = 'favorite_tools'"), tools_before);

  ok("save_favorite_tools", R"({"tools":)" + list_of(kMaxFavoriteTools, R"("trend_line")") + "}");
  ok("upsert_drawing", R"({"drawing":)" + drawing_with_points(kMaxDrawingPoints, "big") + "}");
  EXPECT_EQ(query("SELECT COUNT(*) FROM watchlist"), std::vector<std::string>{"8"});
  ok("save_watchlist", R"({"items":)" + items_at_cap + "}");
  EXPECT_EQ(query("SELECT COUNT(*) FROM watchlist"), std::vector<std::string>{"50000"});

  // A list stored before there was a cap is answered cut to it.
  exec("UPDATE app_kv SET value = '" + list_of(kMaxFavoriteTools + 500, R"("rectangle")") +
       "' WHERE key = 'favorite_tools'");
  const auto config = nlohmann::json::parse(ok("get_config"));
  EXPECT_EQ(config["favorite_tools"].size(), kMaxFavoriteTools);
}
