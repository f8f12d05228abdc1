// The yardstick: the smallest stdio MCP server the SDK makes, answering one tool with a fixed
// record (ECHO_RECORD, JSON) the way Tidewell answers it.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const record = JSON.parse(process.env.ECHO_RECORD ?? "{}");
const text = JSON.stringify(record);
const server = new McpServer({ name: "echo", version: "1.0.0" });
server.registerTool(process.env.ECHO_TOOL ?? "echo", { description: "Returns a fixed record." }, async () => ({
  content: [{ type: "text", text }],
  structuredContent: record,
}));
await server.connect(new StdioServerTransport());
