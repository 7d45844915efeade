// Pine sources shared by the timing tools of the page and of the binary.

export const TWO_AVERAGES = `//@version=5
strategy("MA2", overlay=true, initial_capital=100000, default_qty_value=100)
fastMA = ta.sma(close, 5)
slowMA = ta.sma(close, 20)
plot(fastMA, "fast")
plot(slowMA, "slow")
if ta.crossover(fastMA, slowMA)
    strategy.entry("L", strategy.long)
if ta.crossunder(fastMA, slowMA)
    strategy.close("L")
`;
