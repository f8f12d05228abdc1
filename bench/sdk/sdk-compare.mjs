// Tool-call latency seen by the official MCP SDK client: `tw mcp` against the SDK's own stdio
// server answering the same record, measured in alternating rounds of one run.
// Usage: node sdk-compare.mjs <tw program> [calls per round] [rounds]
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { performance } from "node:perf_hooks";

const [twProgram, callsText = "1000", roundsText = "6"] = process.argv.slice(2);
const calls = Number(callsText);
const rounds = Number(roundsText);
const tool = "system_get";
const args = { include: ["phase"] };

async function connect(command, commandArgs, extraEnv = {}) {
  const client = new Client({ name: "sdk-compare", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command, args: commandArgs, env: { ...process.env, ...extraEnv } }));
  return client;
}

async function timeCalls(client, count, into) {
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const result = await client.callTool({ name: tool, arguments: args });
    into?.push(performance.now() - start);
    if (result.isError) throw new Error("tool failed: " + JSON.stringify(result));
  }
}

const percentile = (list, share) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(share * (sorted.length - 1))];
};

const tw = await connect(twProgram, ["mcp"]);
const sample = await tw.callTool({ name: tool, arguments: args });
const sdk = await connect(process.execPath, [new URL("./echo-server.mjs", import.meta.url).pathname], {
  ECHO_RECORD: JSON.stringify(sample.structuredContent),
  ECHO_TOOL: tool,
});
await timeCalls(tw, 200);
await timeCalls(sdk, 200);

const twTimes = [];
const sdkTimes = [];
for (let round = 0; round < rounds; round++) {
  await timeCalls(tw, calls, twTimes);
  await timeCalls(sdk, calls, sdkTimes);
}
const report = (name, list) =>
  `${name.padEnd(10)} p50 ${percentile(list, 0.5).toFixed(3)} ms  p99 ${percentile(list, 0.99).toFixed(3)} ms`;
console.log(report("tw mcp", twTimes));
console.log(report("sdk stdio", sdkTimes));
console.log(`ratio p50 ${(percentile(twTimes, 0.5) / percentile(sdkTimes, 0.5)).toFixed(2)}`);
await tw.close();
await sdk.close();
