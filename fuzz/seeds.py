#!/usr/bin/env python3
"""Writes the starting corpus of every fuzz target into fuzz/corpus from the project's test
data and a few hand-written shapes. Run again after adding test data; the engine grows the
corpus from here (scripts/fuzz --merge keeps what adds coverage)."""
import glob, hashlib, json, os, re, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = os.path.join(root, "fuzz", "corpus")
SEP = b"\x1f"
STATUSES = [200, 200, 200, 201, 400, 401, 403, 404, 429, 500, 503, 529]


def put(target, data):
    if isinstance(data, str):
        data = data.encode()
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


replies = sorted(glob.glob(os.path.join(root, "tests", "data", "model-replies", "*.json")))
for path in replies:
    name = os.path.basename(path)
    body = open(path, "rb").read()
    use = {"openai": 0, "llamacpp": 0, "openrouter": 1, "anthropic": 2, "gemini": 3}[name.split("-")[0]]
    if "models" in name:
        use += 4
    m = re.search(r"error-(\d+)", name)
    status = STATUSES.index(int(m.group(1))) if m and int(m.group(1)) in STATUSES else (4 if m else 0)
    put("provider_reply", bytes([use, status]) + body)
    put("stored_files", b"\x05" + body)
    # the model's own text inside the reply, for the parser
    for text in re.findall(rb'"(?:text|content)"\s*:\s*("(?:[^"\\]|\\.)*")', body):
        try:
            put("response_parser", b"\x04" + json.loads(text).encode())
        except ValueError:
            pass

envelope = '{"candidates":[{"title":"简短","text":"好的，明天见。","confidence":0.9},{"text":"收到"}]}'
for text in [envelope, "```json\n" + envelope + "\n```", '[{"text":"A"},{"text":"B","title":null}]',
             "1. 第一个\n2. 第二个\n- 第三个", "<think>想一想</think>\n答案", "候选1：你好\n候选2：您好",
             '好的：\n{"candidates":[{"text":"A","confidence":"0.9"},{"text":', "```\n```", "纯文本回复。"]:
    put("response_parser", b"\x04" + text.encode())

for memory in glob.glob(os.path.join(root, "tests", "data", "memory", "*.json")):
    put("stored_files", b"\x02" + open(memory, "rb").read())
put("stored_files", b"\x00" + json.dumps({"provider": "anthropic", "baseURL": "https://api.anthropic.com",
                                          "model": "claude", "apiKey": "sk-x", "temperature": 0.45,
                                          "maxTokens": 900, "apiKeyRef": "model.anthropic.api-key",
                                          "apiKeyStorage": "keyring"}).encode())
put("stored_files", b"\x01" + json.dumps([{"id": "user.t1", "name": "我的模板", "description": "d",
                                          "systemPrompt": "s {{context}}", "userPrompt": "u {{user_instruction}}",
                                          "candidateCount": 3, "variables": [], "shortcut": None}],
                                         ensure_ascii=False).encode())
put("stored_files", b"\x03" + json.dumps({"id": "6f1c2b9e-0a4d-4c3e-9b7a-2d5e8f1a3c4b", "text": "好的",
                                          "templateID": "reply.quick", "appName": "Mail",
                                          "createdAt": "2026-12-05T04:48:36Z"}, ensure_ascii=False).encode())
put("stored_files", b"\x04" + b'{"carbonKeyCode":49,"carbonModifiers":2048}')
put("stored_files", b"\x05" + b'[1,-0,1e308,2.5e-7,"\\ud83d\\ude00",{"a":null,"b":[true,false]}]')

for url in ["https://api.openai.com/v1", "http://127.0.0.1:11434", "https://openrouter.ai/api/v1/",
            "https://generativelanguage.googleapis.com/v1beta/openai",
            "http://[::1]:8080/v1/chat/completions?x=1#f", "https://user:pw@host.example/api/paas/v4",
            "  https://例子.测试/路径  ", "https://api.anthropic.com/v1/messages"]:
    put("base_url", url.encode() + SEP + b"models/gemini-2.5-flash" + SEP + b"a b/c")

texts = ["我的密钥是 sk-proj-abcdefghijklmnopqrstuvwxyz012345 请保密",
         "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB token",
         "AKIAIOSFODNN7EXAMPLE and aws_secret_access_key=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
         "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----",
         "卡号 4111 1111 1111 1111 有效期 12/29 CVV 123", "验证码：123456", "password: hunter2hunter2",
         "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl",
         "xoxb-1234567890-abcdefghij", "AIzaSyA-1234567890abcdefghijklmnopqrstu"]
for t in texts:
    put("redactor", b"my-known-secret-42" + SEP + t.encode())
    put("prompt_builder", b"\x03" + b"my-known-secret-42" + SEP + b"Mail" + SEP + "标题".encode() + SEP +
        t.encode() + SEP + b"" + SEP + "可见文字 my-known-secret-42".encode() + SEP + "更正式一点".encode())

for t in ["e\u0301\U0001F469\u200D\U0001F4BB中文", "a\r\nb", "\xff\xfe\xc3", "\U0001F1E8\U0001F1F3 flags",
          "\ud800".encode("utf-8", "surrogatepass").decode("latin-1"), " \u3000 blank \u00a0"]:
    put("unicode", b"\x05" + t.encode("utf-8", "surrogateescape"))

for args in [["generate", "--template", "reply.quick", "in.txt"], ["generate", "--instruction=更短", "--json", "-"],
             ["trigger"], ["settings"], ["--help"], ["-V"], ["generate", "--", "--file"], ["generate", "--template"]]:
    put("command_line", "\0".join(args).encode())

for message in [b"trigger\n", b"settings\n", b"activate\nextra", b"trigger", b"x" * 64 + b"\n",
                b"x" * 65 + b"\n", b"trigger\r\n"]:
    put("socket_message", message)
