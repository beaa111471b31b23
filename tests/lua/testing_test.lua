local T = require("testing")

T.case("near fails on NaN, out of tolerance and on non-numbers", function()
  local nan = 0 / 0
  T.each({ { nan, 0 }, { 0, nan }, { nan, nan }, { 1.1, 1 }, { math.huge, 0 }, { "1", 1 } }, function(row)
    T.raises(function() T.near(row[1], row[2], 0.01) end, "esperado")
  end)
  T.near(1.005, 1, 0.01)
  T.near(-2, -2)
end)
